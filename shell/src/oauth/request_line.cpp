#include "oauth/request_line.h"

#include <cstdint>

#include "utf8.h"

namespace corvane::oauth {

namespace {

// Characters with the Unicode White_Space property.
bool is_white_space(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

struct CodePoint {
  std::uint32_t value;
  std::size_t length;  // in bytes
};

// The code point starting at `at`; `text` must be valid UTF-8.
CodePoint code_point_at(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(text[at + i]));
  };
  const auto tail = [&](std::size_t i) { return byte(i) & 0x3F; };
  const std::uint32_t lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  if (lead < 0xE0) return {((lead & 0x1F) << 6) | tail(1), 2};
  if (lead < 0xF0) return {((lead & 0x0F) << 12) | (tail(1) << 6) | tail(2), 3};
  return {((lead & 0x07) << 18) | (tail(1) << 12) | (tail(2) << 6) | tail(3), 4};
}

std::string_view first_line(std::string_view text) {
  const std::size_t line_feed = text.find('\n');
  if (line_feed == std::string_view::npos) return text;
  std::string_view line = text.substr(0, line_feed);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

}  // namespace

std::string request_target(std::string_view received) {
  const std::string text = utf8::sanitize(received);
  const std::string_view line = first_line(text);

  std::size_t at = 0;
  // Moves `at` past a run of white space (or of anything else).
  const auto skip_run = [&](bool white) {
    while (at < line.size()) {
      const CodePoint c = code_point_at(line, at);
      if (is_white_space(c.value) != white) return;
      at += c.length;
    }
  };
  skip_run(true);
  skip_run(false);  // the method
  skip_run(true);
  const std::size_t target_start = at;
  skip_run(false);
  if (at == target_start) return "/";
  return std::string(line.substr(target_start, at - target_start));
}

}  // namespace corvane::oauth
