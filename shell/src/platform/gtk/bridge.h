#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <string_view>

#include "command_table.h"
#include "events.h"
#include "window_control.h"
#include "worker_pool.h"

namespace corvane::gtk {

struct BridgeState;
struct PendingReply;

// Connects the interface's window.corvane (invoke, listen, openUrl) to native
// code: injects the glue script, answers its messages and delivers events.
// Only the glue in the interface's main frame is answered: WebKit gives every
// frame the message handler but does not say which frame a message came from,
// so the glue alone gets a key for this run (see bridge_accepts); messages
// without it, or from a page that is not the interface, are refused and logged.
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
  void set_window(std::shared_ptr<WindowControl> window) { window_ = std::move(window); }
  [[nodiscard]] std::shared_ptr<EventEmitter> events() const { return emitter_; }
  // Whether the page has a handler for the event; call on the main thread.
  [[nodiscard]] bool listens(std::string_view event) const;

 private:
  static gboolean on_message(WebKitUserContentManager* content, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer self);
  void handle(JSCValue* value, WebKitScriptMessageReply* reply);
  void invoke(JSCValue* value, std::shared_ptr<PendingReply> pending);

  WebKitUserContentManager* content_;
  const CommandTable& commands_;
  WorkerPool& pool_;
  std::shared_ptr<BridgeState> state_;
  std::shared_ptr<EventEmitter> emitter_;
  std::shared_ptr<WindowControl> window_;
  std::string frame_key_;
  gulong handler_id_ = 0;
};

}  // namespace corvane::gtk
