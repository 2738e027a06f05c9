#include "platform/gtk/bridge.h"

#include <iostream>
#include <utility>

#include "json.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/main_thread.h"
#include "platform/gtk/url_opener.h"
#include "view_policy.h"

namespace corvane::gtk {

// The view the bridge serves and the core that answers it, for callbacks that
// may outlive either. Touched only on the main thread.
struct ViewSlot {
  WebKitWebView* view = nullptr;
  bridge::Core* core = nullptr;
};

namespace {

constexpr std::string_view kKeyPlaceholder = "__CORVANE_FRAME_KEY__";

// The glue as injected: this run's key in place of its placeholder.
std::string keyed_glue(std::string glue, const std::string& key) {
  const auto at = glue.find(kKeyPlaceholder);
  if (at != std::string::npos) glue.replace(at, kKeyPlaceholder.size(), key);
  return glue;
}

// Hands a reply or an event to the glue in the view's main frame.
void deliver_to(const ViewSlot& slot, const std::string& text) {
  if (slot.view == nullptr) return;
  const std::string script = "window.__corvaneReceive(" + json::quote(text) + ");";
  webkit_web_view_evaluate_javascript(slot.view, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

bridge::Host host_for(const std::shared_ptr<ViewSlot>& slot) {
  return bridge::Host{
      .post = [](std::function<void()> task) { post_to_main(std::move(task)); },
      .deliver = [slot](const std::string& text) { deliver_to(*slot, text); },
      .open_url = [](const std::string& url) { return open_with_default_handler(url); },
      .log = [](const std::string& line) { std::cerr << line << '\n'; },
  };
}

using WeakSlot = std::weak_ptr<ViewSlot>;

void free_weak_slot(gpointer slot, GClosure*) {
  std::unique_ptr<WeakSlot>{static_cast<WeakSlot*>(slot)};
}

void forget_view(WebKitWebView* view, gpointer slot) {
  const auto alive = static_cast<WeakSlot*>(slot)->lock();
  if (alive && alive->view == view) alive->view = nullptr;
}

void forget_page(WebKitWebView*, WebKitLoadEvent event, gpointer slot) {
  // A committed load replaces the page, and with it every handler it had listed.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const auto alive = static_cast<WeakSlot*>(slot)->lock();
  if (alive && alive->core != nullptr) alive->core->page_replaced();
}

std::string message_text(JSCValue* value) {
  if (!jsc_value_is_string(value)) return {};
  const GCharPtr text{jsc_value_to_string(value)};
  return text ? std::string(text.get()) : std::string();
}

}  // namespace

Bridge::Bridge(WebKitUserContentManager* content, const CommandTable& commands, WorkerPool& pool,
               const std::string& glue_script)
    : content_(content),
      view_(std::make_shared<ViewSlot>()),
      core_(commands, pool, make_frame_key(), host_for(view_)) {
  view_->core = &core_;
  // Top frame only: the glue, and with it the key, never reaches a frame inside the page.
  const std::string pages = std::string(kInterfaceOrigin) + "*";
  const char* const interface_pages[] = {pages.c_str(), nullptr};
  WebKitUserScript* script = webkit_user_script_new(
      keyed_glue(glue_script, core_.frame_key()).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, interface_pages, nullptr);
  webkit_user_content_manager_add_script(content_, script);
  webkit_user_script_unref(script);

  // The handler with a reply is only for refusals: it is the one way to tell a
  // frame other than the main one. Accepted messages are answered through the glue.
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, "corvane",
                                                                         nullptr);
  message_handler_ = g_signal_connect(content_, "script-message-with-reply-received::corvane",
                                      G_CALLBACK(on_message), this);
}

Bridge::~Bridge() {
  g_signal_handler_disconnect(content_, message_handler_);
  view_->view = nullptr;
  view_->core = nullptr;
}

void Bridge::attach(WebKitWebView* view) {
  view_->view = view;
  if (view == nullptr) return;
  // Weak, since the view may outlive the bridge; freed with the view's handler.
  auto weak = std::make_unique<WeakSlot>(view_);
  g_signal_connect_data(view, "load-changed", G_CALLBACK(forget_page), weak.release(),
                        free_weak_slot, G_CONNECT_DEFAULT);
  // Replies and events may still be on their way when the window takes the view with it.
  auto forget = std::make_unique<WeakSlot>(view_);
  g_signal_connect_data(view, "destroy", G_CALLBACK(forget_view), forget.release(), free_weak_slot,
                        G_CONNECT_DEFAULT);
}

gboolean Bridge::on_message(WebKitUserContentManager*, JSCValue* value,
                            WebKitScriptMessageReply* reply, gpointer self) {
  auto& owner = *static_cast<Bridge*>(self);
  const char* uri =
      owner.view_->view != nullptr ? webkit_web_view_get_uri(owner.view_->view) : nullptr;
  const bridge::Receipt receipt =
      owner.core_.receive(uri != nullptr ? uri : "", message_text(value));
  if (receipt == bridge::Receipt::kRefused) {
    webkit_script_message_reply_return_error_message(reply,
                                                     std::string(bridge::kRefusalText).c_str());
    return TRUE;
  }
  auto nothing = adopt(jsc_value_new_undefined(jsc_value_get_context(value)));
  webkit_script_message_reply_return_value(reply, nothing.get());
  return TRUE;
}

}  // namespace corvane::gtk
