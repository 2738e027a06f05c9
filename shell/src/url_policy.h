#pragma once

#include <string_view>

namespace corvane {

// Whether the URL opener may hand this address to the system: only web pages,
// mail and phone links; never files, custom schemes or anything else.
bool is_openable_url(std::string_view url);

}  // namespace corvane
