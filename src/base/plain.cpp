#include "base/plain.h"

std::string plain(const error& e) { return e.path.empty() ? e.text() : e.msg; }
