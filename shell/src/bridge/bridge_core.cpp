#include "bridge/bridge_core.h"

#include <cstdint>
#include <map>
#include <optional>
#include <utility>

#include "bridge/message.h"
#include "json.h"
#include "view_policy.h"

namespace corvane::bridge {

namespace {

constexpr std::string_view kMalformed = "Malformed bridge message";
constexpr std::size_t kReportLength = 600;

std::string reply_text(std::optional<std::uint64_t> id, const CommandResult& result) {
  std::string text = "{\"id\":" + (id ? std::to_string(*id) : std::string("null"));
  if (result.ok) {
    // A command that has nothing to say still answers with a JSON value.
    text += ",\"ok\":true,\"value\":" + (result.value.empty() ? std::string("null") : result.value);
  } else {
    text += ",\"ok\":false,\"error\":" + json::quote(result.value);
  }
  return text + "}";
}

std::string event_text(std::string_view name, const std::string& payload) {
  return "{\"event\":" + json::quote(name) +
         ",\"payload\":" + (payload.empty() ? std::string("null") : payload) + "}";
}

// A report from the page is its text, on one line of bounded length in the log.
std::string loggable(std::string text) {
  if (text.size() > kReportLength) text.resize(kReportLength);
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return text;
}

std::string describe_sender(std::string_view page_url) {
  if (page_url.empty()) return "an unknown page";
  if (is_interface_address(page_url)) return "a frame that is not the interface's main frame";
  return std::string(page_url);
}

}  // namespace

// Touched on the interface's thread only; other threads reach it through host.post.
// Only the core owns it and posted tasks hold it weakly: nothing arrives once the core is gone.
struct Core::State {
  Host host;
  std::uint64_t page = 0;  // counts the pages shown, so answers owed to an old one are dropped
  std::map<std::uint64_t, std::string> listeners;  // listen request id -> event name
  std::shared_ptr<WindowControl> window;
  std::shared_ptr<files::FileDialogs> file_dialogs;

  explicit State(Host h) : host(std::move(h)) {}

  [[nodiscard]] bool listens(std::string_view name) const {
    for (const auto& [id, listened] : listeners) {
      if (listened == name) return true;
    }
    return false;
  }

  void deliver(const std::string& text) const { host.deliver(text); }

  void answer(std::optional<std::uint64_t> id, const CommandResult& result) const {
    deliver(reply_text(id, result));
  }
};

namespace {

using WeakState = std::weak_ptr<Core::State>;

class PostedEmitter final : public EventEmitter {
 public:
  PostedEmitter(WeakState state, std::function<void(std::function<void()>)> post)
      : state_(std::move(state)), post_(std::move(post)) {}

  void emit(std::string_view name, std::string json_payload) override {
    post_([state = state_, text = event_text(name, json_payload), event = std::string(name)] {
      const auto alive = state.lock();
      // Checked on arrival: a page that stopped listening meanwhile gets nothing,
      // and events are not kept for later handlers.
      if (alive && alive->listens(event)) alive->deliver(text);
    });
  }

 private:
  WeakState state_;
  std::function<void(std::function<void()>)> post_;
};

}  // namespace

Core::Core(const CommandTable& commands, WorkerPool& pool, std::string frame_key, Host host)
    : commands_(commands),
      pool_(pool),
      frame_key_(std::move(frame_key)),
      state_(std::make_shared<State>(std::move(host))),
      emitter_(std::make_shared<PostedEmitter>(state_, state_->host.post)) {}

Core::~Core() = default;

void Core::set_window(std::shared_ptr<WindowControl> window) {
  state_->window = std::move(window);
}

void Core::set_file_dialogs(std::shared_ptr<files::FileDialogs> dialogs) {
  state_->file_dialogs = std::move(dialogs);
}

bool Core::listens(std::string_view event) const {
  return state_->listens(event);
}

void Core::page_replaced() {
  state_->listeners.clear();
  ++state_->page;
}

Receipt Core::receive(std::string_view page_url, std::string_view text) {
  const Envelope envelope = read_message(text);
  if (!bridge_accepts(page_url, envelope.key, frame_key_)) {
    state_->host.log("[bridge] refused a message from " + describe_sender(page_url));
    return Receipt::kRefused;
  }
  if (!envelope.message) {
    state_->answer(envelope.id, CommandResult::failure(std::string(kMalformed)));
    return Receipt::kAccepted;
  }
  const Message& message = *envelope.message;
  switch (message.kind) {
    case MessageKind::kInvoke:
      invoke(message);
      break;
    case MessageKind::kListen:
      state_->listeners[message.id] = message.name;
      state_->answer(message.id, CommandResult::success("null"));
      break;
    case MessageKind::kUnlisten:
      state_->listeners.erase(message.listener);
      state_->answer(message.id, CommandResult::success("null"));
      break;
    case MessageKind::kReport:
      // What the page itself noticed and the user's terminal should show: content policy
      // violations.
      state_->host.log("[page] " + loggable(message.text));
      state_->answer(message.id, CommandResult::success("null"));
      break;
    case MessageKind::kOpenUrl: {
      const Result<void> opened = state_->host.open_url(message.url);
      if (!opened.ok()) state_->host.log("[opener] " + opened.error().text);
      state_->answer(message.id, opened.ok() ? CommandResult::success("null")
                                             : CommandResult::failure(opened.error().text));
      break;
    }
  }
  return Receipt::kAccepted;
}

void Core::invoke(const Message& message) {
  const CommandTable::Entry* entry = commands_.find(message.name);
  if (entry == nullptr) {
    state_->answer(message.id, CommandResult::failure(unknown_command_error(message.name)));
    return;
  }
  const CommandContext context{emitter_, state_->window, state_->file_dialogs};
  if (entry->mode == CommandTable::Mode::kSync) {
    state_->answer(message.id, entry->handler(context, message.args_json));
    return;
  }
  pool_.post([handler = entry->handler, context, args = message.args_json, id = message.id,
              page = state_->page, state = WeakState(state_), post = state_->host.post] {
    CommandResult result = handler(context, args);
    post([state, id, page, result = std::move(result)] {
      const auto alive = state.lock();
      if (alive && alive->page == page) alive->answer(id, result);
    });
  });
}

}  // namespace corvane::bridge
