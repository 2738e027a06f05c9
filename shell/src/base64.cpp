#include "base64.h"

#include <cstdint>

namespace corvane::base64 {

namespace {

int digit_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

Error malformed(std::string_view why) {
  return {0, "not valid base64: " + std::string(why)};
}

}  // namespace

Result<std::string> decode(std::string_view text) {
  if (text.size() % 4 != 0) return malformed("its length is not a multiple of four");
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t at = 0; at < text.size(); at += 4) {
    const bool last = at + 4 == text.size();
    const std::size_t digits = last ? 4 - padding : 4;
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      int value = 0;
      if (i < digits) {
        value = digit_value(text[at + i]);
        if (value < 0) return malformed("unexpected character");
      }
      group = (group << 6) | static_cast<std::uint32_t>(value);
    }
    out.push_back(static_cast<char>(group >> 16));
    if (digits > 2) out.push_back(static_cast<char>((group >> 8) & 0xFF));
    if (digits > 3) out.push_back(static_cast<char>(group & 0xFF));
    // Bits beyond the last whole byte must be zero.
    if ((digits == 2 && (group & 0xFFFF) != 0) || (digits == 3 && (group & 0xFF) != 0)) {
      return malformed("stray bits after the last byte");
    }
  }
  return out;
}

}  // namespace corvane::base64
