#include "access/libyalerror.h"

#include "base/text.h"

std::string libyalReason(std::string_view backtrace) {
  std::string_view first = backtrace.substr(0, backtrace.find('\n'));
  if (size_t colon = first.find(": "); colon != std::string_view::npos) first.remove_prefix(colon + 2);
  std::string reason = validUTF8(trimmed(first));
  while (!reason.empty() && reason.back() == '.') reason.pop_back();
  return reason.empty() ? "the library gave no reason" : reason;
}
