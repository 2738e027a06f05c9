#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "embedded_files.h"

namespace corvane::gtk {

// What the scheme serves: the embedded interface files, each sent with the
// Content-Security-Policy the interface was built with.
struct InterfaceSite {
  const EmbeddedFiles& files;
  std::string content_policy;
};

// Serves the site under kInterfaceOrigin. The site must outlive the context.
void register_interface_scheme(WebKitWebContext* context, const InterfaceSite& site);

}  // namespace corvane::gtk
