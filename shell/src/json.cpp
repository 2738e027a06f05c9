#include "json.h"

#include <array>
#include <cstdint>
#include <optional>

#include "utf8.h"

namespace corvane::json {

std::string quote(std::string_view text) {
  const std::string clean = utf8::sanitize(text);
  std::string out;
  out.reserve(clean.size() + 2);
  out.push_back('"');
  for (const char c : clean) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          static constexpr std::array<char, 16> kHex{'0', '1', '2', '3', '4', '5', '6', '7',
                                                     '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
          const auto byte = static_cast<unsigned char>(c);
          out += "\\u00";
          out.push_back(kHex[byte >> 4]);
          out.push_back(kHex[byte & 0xF]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
  return out;
}

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::uint32_t> read_hex4(std::string_view s, std::size_t at) {
  if (at + 4 > s.size()) return std::nullopt;
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const int digit = hex_value(s[at + i]);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  return value;
}

Error not_a_string() {
  return {0, "not exactly one JSON string literal"};
}

}  // namespace

Result<std::string> parse_string(std::string_view literal) {
  std::size_t begin = literal.find_first_not_of(" \t\r\n");
  std::size_t end = literal.find_last_not_of(" \t\r\n");
  if (begin == std::string_view::npos || end - begin < 1) return not_a_string();
  if (literal[begin] != '"' || literal[end] != '"') return not_a_string();
  const std::string_view body = literal.substr(begin + 1, end - begin - 1);
  std::string out;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (c == '"' || static_cast<unsigned char>(c) < 0x20) return not_a_string();
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    if (++i >= body.size()) return not_a_string();
    switch (body[i]) {
      case '"':
        out.push_back('"');
        break;
      case '\\':
        out.push_back('\\');
        break;
      case '/':
        out.push_back('/');
        break;
      case 'b':
        out.push_back('\b');
        break;
      case 'f':
        out.push_back('\f');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'u': {
        auto unit = read_hex4(body, i + 1);
        if (!unit) return not_a_string();
        i += 4;
        std::uint32_t code = *unit;
        if (code >= 0xD800 && code <= 0xDBFF && i + 2 < body.size() && body[i + 1] == '\\' &&
            body[i + 2] == 'u') {
          if (auto low = read_hex4(body, i + 3); low && *low >= 0xDC00 && *low <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
            i += 6;
          }
        }
        utf8::append(out, code);
        break;
      }
      default:
        return not_a_string();
    }
  }
  return utf8::sanitize(out);
}

}  // namespace corvane::json
