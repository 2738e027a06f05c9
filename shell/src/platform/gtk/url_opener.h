#pragma once

#include <string>

namespace corvane::gtk {

// Hands an allowed address to the system's default handler for its scheme.
// Returns an empty string on success, else the reason it was not opened.
std::string open_with_default_handler(const std::string& url);

}  // namespace corvane::gtk
