#pragma once

#include <webkit2/webkit2.h>

#include "embedded_files.h"

namespace corvane::gtk {

inline constexpr const char* kScheme = "corvane";
inline constexpr const char* kOrigin = "corvane://localhost";

// Serves the embedded interface files under corvane://localhost/.
// The files must outlive the context.
void register_interface_scheme(WebKitWebContext* context, const EmbeddedFiles& files);

}  // namespace corvane::gtk
