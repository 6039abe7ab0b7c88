#include "base/error.h"

std::string error::text() const {
  if (path.empty() && op.empty()) return msg;
  std::string t = op;
  if (!path.empty()) t += (t.empty() ? "" : " ") + path;
  return t + ": " + msg;
}
