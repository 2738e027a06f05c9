#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corvane::utf8 {

inline constexpr std::uint32_t kReplacement = 0xFFFD;

// Appends the UTF-8 form of a code point; surrogates and out-of-range values become U+FFFD.
void append(std::string& out, std::uint32_t code_point);

// Valid UTF-8 with every ill-formed sequence replaced by U+FFFD, one per maximal subpart.
std::string sanitize(std::string_view bytes);

// Whether the bytes are well-formed UTF-8 throughout.
bool is_valid(std::string_view bytes);

}  // namespace corvane::utf8
