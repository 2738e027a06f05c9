#pragma once

#include <string>
#include <string_view>

#include "result.h"

namespace corvane::json {

// A JSON string literal (with quotes) for UTF-8 text; invalid UTF-8 becomes U+FFFD.
std::string quote(std::string_view text);

// Reads a JSON string literal; fails when the text is not exactly one string.
Result<std::string> parse_string(std::string_view literal);

}  // namespace corvane::json
