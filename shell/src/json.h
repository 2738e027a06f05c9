#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace corvane::json {

// A JSON string literal (with quotes) for UTF-8 text; invalid UTF-8 becomes U+FFFD.
std::string quote(std::string_view text);

// Reads a JSON string literal; fails when the text is not exactly one string.
Result<std::string> parse_string(std::string_view literal);

// An object's members by name, each as the raw JSON text of its value.
using Members = std::map<std::string, std::string_view, std::less<>>;

// Reads exactly one JSON object. Nothing when the text is anything else, is
// malformed, nests too deep, or names a member twice (so that no reader of it
// can see a different object). The views point into `text`.
std::optional<Members> read_object(std::string_view text);

// Reads exactly one JSON array into the raw JSON texts of its elements.
std::optional<std::vector<std::string_view>> read_array(std::string_view text);

}  // namespace corvane::json
