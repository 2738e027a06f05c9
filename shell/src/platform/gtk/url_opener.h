#pragma once

#include <string>

#include "result.h"

namespace corvane::gtk {

// Hands an allowed address to the system's default handler for its scheme.
// Fails with the reason it was not opened.
Result<void> open_with_default_handler(const std::string& url);

}  // namespace corvane::gtk
