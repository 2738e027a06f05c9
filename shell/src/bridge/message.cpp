#include "bridge/message.h"

#include <map>
#include <utility>

#include "json.h"

namespace corvane::bridge {

namespace {

// Nesting beyond this in a message's arguments is refused rather than followed,
// so that no page can exhaust the stack.
constexpr int kMaxDepth = 64;
// Ids are counted by the page in JavaScript numbers; beyond this they lose precision.
constexpr std::uint64_t kMaxId = (std::uint64_t{1} << 53) - 1;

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
        ok = string() && json::parse_string(text_.substr(begin, pos_ - begin));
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

using Members = std::map<std::string, std::string_view, std::less<>>;

// The top-level object's members as raw JSON texts; nullopt for anything else.
std::optional<Members> read_object(std::string_view text) {
  Scanner scanner(text);
  Members members;
  if (!scanner.take('{')) return std::nullopt;
  if (!scanner.take('}')) {
    do {
      const auto name_literal = scanner.string();
      if (!name_literal) return std::nullopt;
      auto name = json::parse_string(*name_literal);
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

std::optional<std::string> string_member(const Members& members, std::string_view name) {
  const auto it = members.find(name);
  if (it == members.end()) return std::nullopt;
  auto text = json::parse_string(it->second);
  if (!text.ok()) return std::nullopt;
  return std::move(*text);
}

std::optional<std::uint64_t> id_member(const Members& members, std::string_view name) {
  const auto it = members.find(name);
  if (it == members.end()) return std::nullopt;
  const std::string_view digits = it->second;
  if (digits.empty() || digits.size() > 16 || (digits[0] == '0' && digits.size() > 1))
    return std::nullopt;
  std::uint64_t id = 0;
  for (const char c : digits) {
    if (!is_digit(c)) return std::nullopt;
    id = id * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (id > kMaxId) return std::nullopt;
  return id;
}

std::optional<MessageKind> kind_named(std::string_view name) {
  if (name == "invoke") return MessageKind::kInvoke;
  if (name == "listen") return MessageKind::kListen;
  if (name == "unlisten") return MessageKind::kUnlisten;
  if (name == "openUrl") return MessageKind::kOpenUrl;
  if (name == "report") return MessageKind::kReport;
  return std::nullopt;
}

std::optional<Message> message_from(const Members& members, std::uint64_t id) {
  const auto kind_name = string_member(members, "kind");
  const auto kind = kind_name ? kind_named(*kind_name) : std::nullopt;
  if (!kind) return std::nullopt;
  Message message;
  message.id = id;
  message.kind = *kind;
  // Each kind needs its own fields, as strings (or an id for unlisten).
  const auto required = [&](std::string_view name, std::string& into) {
    auto value = string_member(members, name);
    if (value) into = std::move(*value);
    return value.has_value();
  };
  switch (*kind) {
    case MessageKind::kInvoke: {
      if (!required("name", message.name)) return std::nullopt;
      const auto args = members.find("args");
      message.args_json = args == members.end() ? "{}" : std::string(args->second);
      break;
    }
    case MessageKind::kListen:
      if (!required("name", message.name)) return std::nullopt;
      break;
    case MessageKind::kUnlisten: {
      const auto listener = id_member(members, "listener");
      if (!listener) return std::nullopt;
      message.listener = *listener;
      break;
    }
    case MessageKind::kOpenUrl:
      if (!required("url", message.url)) return std::nullopt;
      break;
    case MessageKind::kReport:
      if (!required("text", message.text)) return std::nullopt;
      break;
  }
  return message;
}

}  // namespace

Envelope read_message(std::string_view text) {
  Envelope envelope;
  const auto members = read_object(text);
  if (!members) return envelope;
  envelope.key = string_member(*members, "key").value_or("");
  envelope.id = id_member(*members, "id");
  if (envelope.id) envelope.message = message_from(*members, *envelope.id);
  return envelope;
}

}  // namespace corvane::bridge
