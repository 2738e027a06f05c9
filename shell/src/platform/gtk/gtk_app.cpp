#include "platform/shell.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <iostream>
#include <string>

#include "app_identity.h"
#include "embedded_tables.h"
#include "platform/gtk/bridge.h"
#include "platform/gtk/file_dialogs.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/managed_window.h"
#include "platform/gtk/navigation_guard.h"
#include "platform/gtk/program_instance.h"
#include "platform/gtk/scheme_handler.h"
#include "platform/gtk/window_state_keeper.h"
#include "view_policy.h"
#include "worker_pool.h"

namespace corvane::gtk {

namespace {

constexpr int kStartWidth = 1200;
constexpr int kStartHeight = 750;
// Fits a 1366 x 768 screen with a panel, and a 1920 x 1080 one at scale 2.
constexpr int kMinWidth = 800;
constexpr int kMinHeight = 600;
constexpr int kIconSide = 32;
constexpr unsigned kCommandThreads = 2;

int fail(const std::string& reason) {
  std::cerr << identity::kProductName << ": " << reason << '\n';
  return 1;
}

std::string profile_dir(const char* base) {
  const GCharPtr path{g_build_filename(base, std::string(identity::kIdentifier).c_str(), nullptr)};
  return path.get();
}

// The profile folder when XDG_DATA_HOME is not set.
std::string standard_profile_dir() {
  const GCharPtr base{g_build_filename(g_get_home_dir(), ".local", "share", nullptr)};
  return profile_dir(base.get());
}

// Page zoom stays at 100 %: Ctrl with the wheel never reaches the page, and
// any zoom change is put back.
gboolean block_ctrl_scroll(GtkWidget*, GdkEventScroll* event, gpointer) {
  return (event->state & GDK_CONTROL_MASK) != 0 ? TRUE : FALSE;
}

void keep_unzoomed(WebKitWebView* view, GParamSpec*, gpointer) {
  if (webkit_web_view_get_zoom_level(view) != 1.0) webkit_web_view_set_zoom_level(view, 1.0);
}

gboolean block_zoom_keys(GtkWidget*, GdkEventKey* event, gpointer) {
  if ((event->state & GDK_CONTROL_MASK) == 0) return FALSE;
  switch (event->keyval) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_minus:
    case GDK_KEY_0:
    case GDK_KEY_KP_Add:
    case GDK_KEY_KP_Subtract:
    case GDK_KEY_KP_0:
      return TRUE;
    default:
      return FALSE;
  }
}

WebKitWebView* hand_over_view(WebKitAutomationSession*, gpointer view) {
  return WEBKIT_WEB_VIEW(view);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(identity::kProductName).c_str());
  webkit_application_info_set_version(info, 0, 1, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(hand_over_view), view);
}

void set_window_icon(GtkWindow* window, const EmbeddedFiles& resources) {
  auto rgba = resources.read("/window-icon.rgba");
  if (!rgba || rgba->size() != static_cast<std::size_t>(kIconSide) * kIconSide * 4) {
    std::cerr << "[shell] window icon missing or damaged\n";
    return;
  }
  GBytes* bytes = g_bytes_new(rgba->data(), rgba->size());
  auto pixbuf = adopt(gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, kIconSide,
                                                kIconSide, kIconSide * 4));
  g_bytes_unref(bytes);
  gtk_window_set_icon(window, pixbuf.get());
}

}  // namespace

}  // namespace corvane::gtk

namespace corvane::platform {

using namespace corvane::gtk;

int run_shell(int& argc, char**& argv, const CommandTable& commands, const ShellOptions& options) {
  // The identifier names the window to the desktop: its WM_CLASS (X11) and app
  // id (Wayland) match the installed com.velmorin.corvane.desktop entry.
  const std::string identifier(identity::kIdentifier);
  g_set_prgname(identifier.c_str());
  if (gtk_init_check(&argc, &argv) == FALSE) return fail("cannot open the window: no display");
  gdk_set_program_class(identifier.c_str());

  const EmbeddedFiles interface_files(embedded::interface_files());
  const EmbeddedFiles resources(embedded::shell_resources());
  const auto glue = resources.read("/bridge.js");
  const auto policy = EmbeddedFiles(embedded::interface_policy()).read("/content-security-policy");
  if (!glue || !policy || policy->empty() || !interface_files.contains("/index.html")) {
    return fail("the embedded interface files are damaged");
  }
  const InterfaceSite site{interface_files, *policy};

  // A persistent profile under the user's data and cache folders keeps local
  // storage and the sign-in across runs and updates.
  const std::string data_dir = profile_dir(g_get_user_data_dir());
  const std::string cache_dir = profile_dir(g_get_user_cache_dir());
  // One program per profile: a later launch hands over to the running one and ends here.
  ProgramInstance instance(data_dir, standard_profile_dir());
  switch (instance.role()) {
    case ProgramInstance::Role::kHandedOver:
      return 0;
    case ProgramInstance::Role::kFailed:
      return fail(instance.error());
    case ProgramInstance::Role::kFirst:
      break;
  }
  auto data_manager = adopt(webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
  auto context = adopt(webkit_web_context_new_with_website_data_manager(data_manager.get()));
  if (!context) return fail("cannot create the web view's context");
  register_interface_scheme(context.get(), site);
  // One local page with no navigation history to speak of: keep WebKit's memory caches small.
  webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  WorkerPool pool(kCommandThreads);
  auto content = adopt(webkit_user_content_manager_new());
  Bridge bridge(content.get(), commands, pool, *glue);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (window == nullptr) return fail("cannot create the window");
  gtk_window_set_title(GTK_WINDOW(window), std::string(identity::kProductName).c_str());
  const GCharPtr state_file{
      g_build_filename(data_dir.c_str(), std::string(kWindowStateFile).c_str(), nullptr)};
  const WindowStateKeeper remembered(GTK_WINDOW(window), state_file.get(), kStartWidth,
                                     kStartHeight);
  gtk_window_set_resizable(GTK_WINDOW(window), TRUE);
  set_window_icon(GTK_WINDOW(window), resources);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  auto* view_widget = GTK_WIDGET(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "user-content-manager", content.get(),
      "is-controlled-by-automation", options.automation ? TRUE : FALSE, nullptr));
  if (view_widget == nullptr) {
    gtk_widget_destroy(window);
    return fail("cannot create the web view");
  }
  WebKitWebView* view = WEBKIT_WEB_VIEW(view_widget);
  // The interface is flat 2D; GPU compositing (software GL where there is no GPU)
  // costs about 80 MB of memory for no visible gain.
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // The view's size request becomes the window's minimum size.
  gtk_widget_set_size_request(view_widget, kMinWidth, kMinHeight);
  gtk_container_add(GTK_CONTAINER(window), view_widget);
  const ManagedWindow managed(GTK_WINDOW(window), bridge);
  bridge.set_window(managed.control());
  bridge.set_file_dialogs(std::make_shared<GtkFileDialogs>(GTK_WINDOW(window)));
  instance.serve(GTK_WINDOW(window), managed.control());
  g_signal_connect(view_widget, "scroll-event", G_CALLBACK(block_ctrl_scroll), nullptr);
  g_signal_connect(view_widget, "key-press-event", G_CALLBACK(block_zoom_keys), nullptr);
  g_signal_connect(view, "notify::zoom-level", G_CALLBACK(keep_unzoomed), nullptr);
  guard_navigation(view);
  bridge.attach(view);

  if (options.automation) {
    webkit_web_context_set_automation_allowed(context.get(), TRUE);
    g_signal_connect(context.get(), "automation-started", G_CALLBACK(on_automation_started), view);
  }

  webkit_web_view_load_uri(view, (std::string(kInterfaceOrigin) + "index.html").c_str());
  gtk_widget_show_all(window);
  gtk_main();
  bridge.attach(nullptr);
  return 0;
}

}  // namespace corvane::platform
