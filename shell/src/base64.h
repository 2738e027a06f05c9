#pragma once

#include <string>
#include <string_view>

#include "result.h"

namespace corvane::base64 {

// Decodes standard base64 (RFC 4648, '+' and '/', padded to a multiple of four).
// Fails on any other character, a wrong length, misplaced padding or
// nonzero bits after the last byte, so that one text has one meaning.
Result<std::string> decode(std::string_view text);

}  // namespace corvane::base64
