#include "url_policy.h"

#include <array>
#include <cctype>

namespace corvane {

namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool is_openable_url(std::string_view url) {
  static constexpr std::array<std::string_view, 4> kAllowed{"http://", "https://",
                                                            "mailto:", "tel:"};
  // Control characters could smuggle a second address past a handler that splits lines.
  for (const char c : url) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  for (const std::string_view prefix : kAllowed) {
    if (starts_with_ignoring_case(url, prefix) && url.size() > prefix.size()) return true;
  }
  return false;
}

}  // namespace corvane
