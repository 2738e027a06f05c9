#pragma once

#include <gtk/gtk.h>

#include <string>

#include "window_state.h"

namespace corvane::gtk {

// Gives the window the size, place and maximised state it had when it was last
// closed, follows them while it is open, and writes them to `file` when the
// window is destroyed. Construct before the window is shown.
class WindowStateKeeper {
 public:
  WindowStateKeeper(GtkWindow* window, std::string file, int default_width, int default_height);
  ~WindowStateKeeper();
  WindowStateKeeper(const WindowStateKeeper&) = delete;
  WindowStateKeeper& operator=(const WindowStateKeeper&) = delete;

 private:
  static gboolean on_configure(GtkWidget* widget, GdkEventConfigure*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);

  void restore(int default_width, int default_height);
  void save() const;
  void disconnect();

  GtkWindow* window_;  // null once destroyed
  std::string file_;
  WindowState state_;
  gulong configure_handler_ = 0;
  gulong state_handler_ = 0;
  gulong destroy_handler_ = 0;
};

}  // namespace corvane::gtk
