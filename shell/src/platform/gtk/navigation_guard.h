#pragma once

#include <webkit2/webkit2.h>

namespace corvane::gtk {

// Keeps the view on the interface: every navigation, new window and frame
// document that the view policy does not allow is refused and logged.
void guard_navigation(WebKitWebView* view);

}  // namespace corvane::gtk
