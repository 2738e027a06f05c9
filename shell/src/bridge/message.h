#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::bridge {

// What the interface's glue asks of the shell.
enum class MessageKind { kInvoke, kListen, kUnlisten, kOpenUrl, kReport };

// One message from the page, read from its JSON text:
//   {"id": 7, "key": "…", "kind": "invoke", "name": "close_window", "args": {…}}
//   {"id": 8, "key": "…", "kind": "listen", "name": "close-requested"}
//   {"id": 9, "key": "…", "kind": "unlisten", "listener": 8}
//   {"id": 10, "key": "…", "kind": "openUrl", "url": "https://…"}
//   {"id": 11, "key": "…", "kind": "report", "text": "…"}
struct Message {
  std::uint64_t id = 0;
  MessageKind kind = MessageKind::kInvoke;
  std::string name;            // invoke: the command; listen: the event
  std::string args_json;       // invoke: the arguments as JSON text, "{}" when absent
  std::uint64_t listener = 0;  // unlisten: the id of the listen request
  std::string url;             // openUrl
  std::string text;            // report
};

// The parts of a message's text that are read before anything else: the key
// decides whether the sender is answered at all, and the id where an answer goes.
struct Envelope {
  std::string key;                  // empty when missing or not a string
  std::optional<std::uint64_t> id;  // nullopt when missing or not a request id
  std::optional<Message> message;   // nullopt when the text is not a well-formed message
};

// Reads a message's text. Never throws: malformed text gives an envelope
// with no key, no id and no message. Duplicate member names make the text
// malformed, so that no reader of it can see a different message.
Envelope read_message(std::string_view text);

}  // namespace corvane::bridge
