#include "json.h"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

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

namespace {

// Nesting beyond this is refused rather than followed,
// so that no page can exhaust the stack.
constexpr int kMaxDepth = 64;

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Finds where each JSON value ends, checking its grammar on the way.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  [[nodiscard]] bool at_end() {
    skip_space();
    return pos_ == text_.size();
  }

  bool take(char c) {
    skip_space();
    if (pos_ >= text_.size() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }

  // A string literal, quotes included; its escapes are checked when it is decoded.
  std::optional<std::string_view> string() {
    skip_space();
    const std::size_t begin = pos_;
    if (pos_ >= text_.size() || text_[pos_] != '"') return std::nullopt;
    for (++pos_; pos_ < text_.size(); ++pos_) {
      if (text_[pos_] == '\\') {
        ++pos_;
      } else if (text_[pos_] == '"') {
        ++pos_;
        return text_.substr(begin, pos_ - begin);
      }
    }
    return std::nullopt;
  }

  std::optional<std::string_view> value(int depth = 0) {
    skip_space();
    const std::size_t begin = pos_;
    if (pos_ >= text_.size() || depth > kMaxDepth) return std::nullopt;
    bool ok = false;
    switch (text_[pos_]) {
      case '"':
        ok = string() && parse_string(text_.substr(begin, pos_ - begin));
        break;
      case '{':
        ok = members(depth);
        break;
      case '[':
        ok = elements(depth);
        break;
      case 't':
        ok = word("true");
        break;
      case 'f':
        ok = word("false");
        break;
      case 'n':
        ok = word("null");
        break;
      default:
        ok = number();
        break;
    }
    if (!ok) return std::nullopt;
    return text_.substr(begin, pos_ - begin);
  }

 private:
  void skip_space() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                   text_[pos_] == '\n' || text_[pos_] == '\r')) {
      ++pos_;
    }
  }

  bool word(std::string_view w) {
    if (!text_.substr(pos_).starts_with(w)) return false;
    pos_ += w.size();
    return true;
  }

  bool digits() {
    const std::size_t begin = pos_;
    while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
    return pos_ > begin;
  }

  bool number() {
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    if (pos_ < text_.size() && text_[pos_] == '0') {
      ++pos_;
    } else if (!digits()) {
      return false;
    }
    if (pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      if (!digits()) return false;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (!digits()) return false;
    }
    return true;
  }

  bool members(int depth) {
    ++pos_;
    if (take('}')) return true;
    do {
      if (!string() || !take(':') || !value(depth + 1)) return false;
    } while (take(','));
    return take('}');
  }

  bool elements(int depth) {
    ++pos_;
    if (take(']')) return true;
    do {
      if (!value(depth + 1)) return false;
    } while (take(','));
    return take(']');
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

std::optional<Members> read_object(std::string_view text) {
  Scanner scanner(text);
  Members members;
  if (!scanner.take('{')) return std::nullopt;
  if (!scanner.take('}')) {
    do {
      const auto name_literal = scanner.string();
      if (!name_literal) return std::nullopt;
      auto name = parse_string(*name_literal);
      if (!name || !scanner.take(':')) return std::nullopt;
      const auto value = scanner.value(1);
      if (!value) return std::nullopt;
      if (!members.emplace(std::move(*name), *value).second) return std::nullopt;
    } while (scanner.take(','));
    if (!scanner.take('}')) return std::nullopt;
  }
  if (!scanner.at_end()) return std::nullopt;
  return members;
}

std::optional<std::vector<std::string_view>> read_array(std::string_view text) {
  Scanner scanner(text);
  std::vector<std::string_view> elements;
  if (!scanner.take('[')) return std::nullopt;
  if (!scanner.take(']')) {
    do {
      const auto value = scanner.value(1);
      if (!value) return std::nullopt;
      elements.push_back(*value);
    } while (scanner.take(','));
    if (!scanner.take(']')) return std::nullopt;
  }
  if (!scanner.at_end()) return std::nullopt;
  return elements;
}

}  // namespace corvane::json
