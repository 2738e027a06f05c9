#include "platform/gtk/bridge.h"

#include <iostream>
#include <map>
#include <utility>

#include "json.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/main_thread.h"
#include "platform/gtk/scheme_handler.h"
#include "platform/gtk/url_opener.h"
#include "view_policy.h"

namespace corvane::gtk {

// Touched only on the main thread; events from other threads are posted there first.
struct BridgeState {
  WebKitWebView* view = nullptr;
  std::map<double, std::string> listeners;  // registration id -> event name

  [[nodiscard]] bool listens(std::string_view name) const {
    for (const auto& [id, listened] : listeners) {
      if (listened == name) return true;
    }
    return false;
  }

  void deliver(const std::string& name, const std::string& payload) const {
    if (view == nullptr) return;
    if (!listens(name)) return;  // events are not kept for later handlers
    const std::string script =
        "window.__corvaneDispatch(" + json::quote(name) + "," + payload + ");";
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  }
};

namespace {

class MainLoopEmitter final : public EventEmitter {
 public:
  explicit MainLoopEmitter(std::shared_ptr<BridgeState> state) : state_(std::move(state)) {}

  void emit(std::string_view name, std::string json_payload) override {
    post_to_main([state = state_, event = std::string(name), payload = std::move(json_payload)] {
      state->deliver(event, payload);
    });
  }

 private:
  std::shared_ptr<BridgeState> state_;
};

}  // namespace

struct ReplyUnref {
  void operator()(WebKitScriptMessageReply* reply) const { webkit_script_message_reply_unref(reply); }
};
using ReplyPtr = std::unique_ptr<WebKitScriptMessageReply, ReplyUnref>;

// A pending answer to one message: keeps the reply and its script context alive.
struct PendingReply {
  ReplyPtr reply;
  GObjectPtr<JSCContext> context;

  PendingReply(WebKitScriptMessageReply* r, JSCValue* value)
      : reply(webkit_script_message_reply_ref(r)),
        context(GObjectPtr<JSCContext>(JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))))) {}

  void resolve(const std::string& json_value) const {
    auto value = adopt(jsc_value_new_string(context.get(), json_value.c_str()));
    webkit_script_message_reply_return_value(reply.get(), value.get());
  }
  void reject(const std::string& error) const {
    webkit_script_message_reply_return_error_message(reply.get(), error.c_str());
  }
};

namespace {

std::string string_property(JSCValue* object, const char* name) {
  auto value = adopt(jsc_value_object_get_property(object, name));
  if (!jsc_value_is_string(value.get())) return {};
  const GCharPtr text{jsc_value_to_string(value.get())};
  return text ? std::string(text.get()) : std::string();
}

double number_property(JSCValue* object, const char* name) {
  auto value = adopt(jsc_value_object_get_property(object, name));
  return jsc_value_is_number(value.get()) ? jsc_value_to_double(value.get()) : -1;
}

using WeakState = std::weak_ptr<BridgeState>;

// A committed load replaces the page, and with it every handler it had listed.
void forget_listeners(WebKitWebView*, WebKitLoadEvent event, gpointer state) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  if (auto alive = static_cast<WeakState*>(state)->lock()) alive->listeners.clear();
}

void free_weak_state(gpointer state, GClosure*) {
  std::unique_ptr<WeakState>{static_cast<WeakState*>(state)};
}

constexpr std::string_view kKeyPlaceholder = "__CORVANE_FRAME_KEY__";
constexpr std::size_t kReportLength = 600;

// The glue as injected: this run's key in place of its placeholder.
std::string keyed_glue(std::string glue, const std::string& key) {
  const auto at = glue.find(kKeyPlaceholder);
  if (at != std::string::npos) glue.replace(at, kKeyPlaceholder.size(), key);
  return glue;
}

// A report from the page is its text, on one line of bounded length in the log.
std::string loggable(std::string text) {
  if (text.size() > kReportLength) text.resize(kReportLength);
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return text;
}

}  // namespace

Bridge::Bridge(WebKitUserContentManager* content, const CommandTable& commands, WorkerPool& pool,
               const std::string& glue_script)
    : content_(content),
      commands_(commands),
      pool_(pool),
      state_(std::make_shared<BridgeState>()),
      emitter_(std::make_shared<MainLoopEmitter>(state_)),
      frame_key_(make_frame_key()) {
  // Top frame only: the glue, and with it the key, never reaches a frame inside the page.
  static const char* const kInterfacePages[] = {"corvane://localhost/*", nullptr};
  WebKitUserScript* script = webkit_user_script_new(
      keyed_glue(glue_script, frame_key_).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kInterfacePages, nullptr);
  webkit_user_content_manager_add_script(content_, script);
  webkit_user_script_unref(script);

  webkit_user_content_manager_register_script_message_handler_with_reply(content_, "corvane", nullptr);
  handler_id_ = g_signal_connect(content_, "script-message-with-reply-received::corvane",
                                 G_CALLBACK(on_message), this);
}

Bridge::~Bridge() {
  g_signal_handler_disconnect(content_, handler_id_);
  state_->view = nullptr;
}

void Bridge::attach(WebKitWebView* view) {
  state_->view = view;
  if (view == nullptr) return;
  // Weak, since the view may outlive the bridge; freed with the view's handler.
  auto weak = std::make_unique<WeakState>(state_);
  g_signal_connect_data(view, "load-changed", G_CALLBACK(forget_listeners), weak.release(),
                        free_weak_state, G_CONNECT_DEFAULT);
}

bool Bridge::listens(std::string_view event) const { return state_->listens(event); }

gboolean Bridge::on_message(WebKitUserContentManager*, JSCValue* value,
                            WebKitScriptMessageReply* reply, gpointer self) {
  static_cast<Bridge*>(self)->handle(value, reply);
  return TRUE;
}

void Bridge::handle(JSCValue* value, WebKitScriptMessageReply* reply) {
  const char* uri = state_->view != nullptr ? webkit_web_view_get_uri(state_->view) : nullptr;
  const std::string page = uri != nullptr ? uri : "";
  const std::string key = jsc_value_is_object(value) ? string_property(value, "key") : std::string();
  if (!bridge_accepts(page, key, frame_key_)) {
    std::string sender = page;
    if (is_interface_address(page)) sender = "a frame that is not the interface's main frame";
    if (page.empty()) sender = "an unknown page";
    std::cerr << "[bridge] refused a message from " << sender << '\n';
    webkit_script_message_reply_return_error_message(reply, "Not allowed from this page");
    return;
  }
  const std::string kind = string_property(value, "kind");
  auto pending = std::make_shared<PendingReply>(reply, value);
  if (kind == "invoke") {
    invoke(value, std::move(pending));
  } else if (kind == "listen") {
    state_->listeners[number_property(value, "id")] = string_property(value, "name");
    pending->resolve("null");
  } else if (kind == "unlisten") {
    state_->listeners.erase(number_property(value, "id"));
    pending->resolve("null");
  } else if (kind == "report") {
    // What the page itself noticed and the user's terminal should show: content policy violations.
    std::cerr << "[page] " << loggable(string_property(value, "text")) << '\n';
    pending->resolve("null");
  } else if (kind == "openUrl") {
    const std::string failure = open_with_default_handler(string_property(value, "url"));
    if (failure.empty()) {
      pending->resolve("null");
    } else {
      std::cerr << "[opener] " << failure << '\n';
      pending->reject(failure);
    }
  } else {
    pending->reject("Malformed bridge message");
  }
}

void Bridge::invoke(JSCValue* value, std::shared_ptr<PendingReply> pending) {
  const std::string name = string_property(value, "name");
  const CommandTable::Entry* entry = commands_.find(name);
  if (entry == nullptr) {
    pending->reject(unknown_command_error(name));
    return;
  }
  std::string args = string_property(value, "args");
  if (args.empty()) args = "{}";
  const CommandContext context{emitter_, window_};
  if (entry->mode == CommandTable::Mode::kSync) {
    const CommandResult result = entry->handler(context, args);
    result.ok ? pending->resolve(result.value) : pending->reject(result.value);
    return;
  }
  pool_.post([handler = entry->handler, context, args = std::move(args), pending]() mutable {
    CommandResult result = handler(context, args);
    post_to_main([pending = std::move(pending), result = std::move(result)] {
      result.ok ? pending->resolve(result.value) : pending->reject(result.value);
    });
  });
}

}  // namespace corvane::gtk
