#pragma once
// Registry values as the registry reader hands them to the rules, for tests that feed the
// rules directly.

#include <cstdint>
#include <initializer_list>
#include <string>

#include "base/text.h"
#include "win/regdata.h"

// A REG_SZ value.
inline regValue textValue(const std::string& name, const std::string& text) {
  regValue v;
  v.name = name;
  v.kind = regKind::string;
  v.text = text;
  return v;
}

// A number value, a DWORD unless told otherwise.
inline regValue numberValue(const std::string& name, uint64_t n, uint32_t kind = regKind::dword) {
  regValue v;
  v.name = name;
  v.kind = kind;
  v.number = n;
  v.text = std::to_string(n);
  return v;
}

// The values by lower-cased name, as the reader keys them.
inline regMap valuesOf(std::initializer_list<regValue> values) {
  regMap m;
  for (const regValue& v : values) m[lower(v.name)] = v;
  return m;
}
