#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "platform/gtk/bridge.h"
#include "window_control.h"

namespace corvane::gtk {

// The program's window as the rest of the shell acts on it. A close from the
// window manager first lets the interface save (see CloseHandshake): the
// window stays while the interface has its kCloseAnswerTimeout to invoke
// close_window, or keep_window to keep it open until the next close. Commands
// and later launches close, keep or present it through control().
class ManagedWindow {
 public:
  // The bridge must outlive this object; the window may go first.
  ManagedWindow(GtkWindow* window, const Bridge& bridge);
  ~ManagedWindow();
  ManagedWindow(const ManagedWindow&) = delete;
  ManagedWindow& operator=(const ManagedWindow&) = delete;

  // Callable from any thread, and harmless once the window or this object is gone.
  [[nodiscard]] std::shared_ptr<WindowControl> control() const { return control_; }

  struct State;

 private:
  std::shared_ptr<State> state_;
  std::shared_ptr<WindowControl> control_;
};

}  // namespace corvane::gtk
