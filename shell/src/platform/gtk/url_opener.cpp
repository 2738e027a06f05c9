#include "platform/gtk/url_opener.h"

#include <gio/gio.h>

#include "platform/gtk/gobject_ptr.h"
#include "url_policy.h"

namespace corvane::gtk {

Result<void> open_with_default_handler(const std::string& url) {
  if (!is_openable_url(url)) return Error{0, "Not allowed to open this address: " + url};
  GError* raw_error = nullptr;
  // GIO launches the registered handler directly; no command line is built.
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw_error)) {
    const GErrorPtr error{raw_error};
    return Error{
        0, std::string("Failed to open address: ") + (error ? error->message : "unknown error")};
  }
  return {};
}

}  // namespace corvane::gtk
