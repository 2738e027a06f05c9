#include "platform/gtk/window_state_keeper.h"

#include <iostream>
#include <utility>
#include <vector>

#include "platform/gtk/gobject_ptr.h"

namespace corvane::gtk {

namespace {

constexpr GdkWindowState kNotNormal = static_cast<GdkWindowState>(
    GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED);

std::vector<ScreenRect> monitors(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  std::vector<ScreenRect> rects;
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkRectangle area;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
    rects.push_back({area.x, area.y, area.width, area.height});
  }
  return rects;
}

}  // namespace

WindowStateKeeper::WindowStateKeeper(GtkWindow* window, std::string file, int default_width,
                                     int default_height)
    : window_(window), file_(std::move(file)) {
  restore(default_width, default_height);
  configure_handler_ = g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), this);
  state_handler_ =
      g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), this);
  destroy_handler_ = g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), this);
}

WindowStateKeeper::~WindowStateKeeper() {
  if (window_ != nullptr) disconnect();
}

void WindowStateKeeper::restore(int default_width, int default_height) {
  gchar* raw = nullptr;
  gsize length = 0;
  std::optional<WindowState> saved;
  if (g_file_get_contents(file_.c_str(), &raw, &length, nullptr) != FALSE) {
    const GCharPtr text{raw};
    saved = parse_window_state(std::string_view(text.get(), length));
  }
  if (!saved) {
    gtk_window_set_default_size(window_, default_width, default_height);
    state_ = WindowState{default_width, default_height, std::nullopt, false};
    return;
  }
  state_ = *saved;
  gtk_window_set_default_size(window_, saved->width, saved->height);
  if (saved->position &&
      visible_on_any(*saved->position, saved->width, saved->height, monitors(window_))) {
    gtk_window_move(window_, saved->position->x, saved->position->y);
  } else if (saved->position) {
    gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
    state_.position.reset();
  }
  if (saved->maximized) gtk_window_maximize(window_);
}

// Size and place are kept only while the window is neither maximised nor
// fullscreen: they are what it returns to when it is unmaximised.
gboolean WindowStateKeeper::on_configure(GtkWidget* widget, GdkEventConfigure*, gpointer self) {
  auto* keeper = static_cast<WindowStateKeeper*>(self);
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  if (gdk_window == nullptr || (gdk_window_get_state(gdk_window) & kNotNormal) != 0) return FALSE;
  int width = 0;
  int height = 0;
  int x = 0;
  int y = 0;
  gtk_window_get_size(keeper->window_, &width, &height);
  gtk_window_get_position(keeper->window_, &x, &y);
  keeper->state_.width = width;
  keeper->state_.height = height;
  keeper->state_.position = WindowPosition{x, y};
  return FALSE;
}

gboolean WindowStateKeeper::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* keeper = static_cast<WindowStateKeeper*>(self);
  keeper->state_.maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  return FALSE;
}

void WindowStateKeeper::on_destroy(GtkWidget*, gpointer self) {
  auto* keeper = static_cast<WindowStateKeeper*>(self);
  keeper->disconnect();
  keeper->save();
}

// g_file_set_contents writes a temporary file and renames it over the old
// one, so a crash mid-write leaves the previous state, never half a file.
void WindowStateKeeper::save() const {
  const std::string text = serialize_window_state(state_);
  GError* raw_error = nullptr;
  if (g_file_set_contents(file_.c_str(), text.data(), static_cast<gssize>(text.size()),
                          &raw_error) == FALSE) {
    const GErrorPtr error{raw_error};
    std::cerr << "[shell] cannot keep the window's size and place: " << error->message << '\n';
  }
}

void WindowStateKeeper::disconnect() {
  g_signal_handler_disconnect(window_, configure_handler_);
  g_signal_handler_disconnect(window_, state_handler_);
  g_signal_handler_disconnect(window_, destroy_handler_);
  window_ = nullptr;
}

}  // namespace corvane::gtk
