#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace corvane {

inline constexpr std::string_view kEntryPage = "/index.html";

// Percent-decodes a path; bytes that do not form valid UTF-8 become U+FFFD.
std::string percent_decode(std::string_view path);

// Maps the path of a request to the interface file that answers it. Every path
// that names no file gets the entry page, so client-side routes survive a reload.
std::string resolve_request(std::string_view request_path,
                            const std::function<bool(std::string_view)>& exists);

// Content type by file extension; the entry page and anything unknown to the
// table below but served in its place is HTML.
std::string_view content_type_for(std::string_view path);

}  // namespace corvane
