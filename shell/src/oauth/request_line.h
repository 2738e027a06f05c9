#pragma once

#include <string>
#include <string_view>

namespace corvane::oauth {

// The request target (the second word of the first line) of the bytes a
// browser sent, or "/" when there is none. The bytes are read as UTF-8 with
// invalid sequences replaced by U+FFFD; words are separated by runs of any
// Unicode white space. The target is returned as sent: still percent-encoded,
// not checked to start with "/".
std::string request_target(std::string_view received);

}  // namespace corvane::oauth
