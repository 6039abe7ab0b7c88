#pragma once
// The AI folder's records are masked value by value: each rule sees a value as the plain
// text it is, with its quotes and line feeds unescaped, so JSON's escapes hide no secret from
// it and no marker can break the record around the value.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "report/masker.h"

// Masks every text value at any depth, in the order the value is written; keys stay as
// they are. Whether any value changed.
bool maskValues(masker& m, nlohmann::ordered_json& value);

// A JSON Lines text, masked value by value: a line that masking changed is written again
// compact, every other line keeps its bytes. A text that holds a line that is not JSON, or
// that nests too deep to be written again safely, is masked as one plain text.
std::string maskLines(masker& m, std::string_view text);
