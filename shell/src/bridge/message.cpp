#include "bridge/message.h"

#include <utility>

#include "json.h"

namespace corvane::bridge {

namespace {

// Ids are counted by the page in JavaScript numbers; beyond this they lose precision.
constexpr std::uint64_t kMaxId = (std::uint64_t{1} << 53) - 1;

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

using json::Members;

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
  const auto members = json::read_object(text);
  if (!members) return envelope;
  envelope.key = string_member(*members, "key").value_or("");
  envelope.id = id_member(*members, "id");
  if (envelope.id) envelope.message = message_from(*members, *envelope.id);
  return envelope;
}

}  // namespace corvane::bridge
