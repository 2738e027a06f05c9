#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <string_view>

#include "bridge/bridge_core.h"
#include "command_table.h"
#include "events.h"
#include "window_control.h"
#include "worker_pool.h"

namespace corvane::gtk {

struct ViewSlot;

// Carries window.corvane's messages between WebKit and the bridge core, as
// strings both ways: the glue posts each message's JSON text to the script
// message handler, and the core's replies and events come back through the
// glue's receive function. Injects the glue, with this run's key, into the
// interface's top frame only: WebKit gives every frame the message handler
// but does not say which frame a message came from, so the key is what tells
// the interface's main frame apart (see bridge_accepts).
class Bridge {
 public:
  Bridge(WebKitUserContentManager* content, const CommandTable& commands, WorkerPool& pool,
         const std::string& glue_script);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // The view whose page may talk to the bridge; set once it exists. Each new
  // page starts with no listeners.
  void attach(WebKitWebView* view);
  // The window that commands act on; set once it exists.
  void set_window(std::shared_ptr<WindowControl> window) { core_.set_window(std::move(window)); }
  // The dialogs that file commands ask through; set once the window exists.
  void set_file_dialogs(std::shared_ptr<files::FileDialogs> dialogs) {
    core_.set_file_dialogs(std::move(dialogs));
  }
  [[nodiscard]] std::shared_ptr<EventEmitter> events() const { return core_.events(); }
  // Whether the page has a handler for the event; call on the main thread.
  [[nodiscard]] bool listens(std::string_view event) const { return core_.listens(event); }

 private:
  static gboolean on_message(WebKitUserContentManager* content, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer self);

  WebKitUserContentManager* content_;
  std::shared_ptr<ViewSlot> view_;
  bridge::Core core_;
  gulong message_handler_ = 0;
};

}  // namespace corvane::gtk
