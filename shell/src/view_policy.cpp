#include "view_policy.h"

#include <random>

namespace corvane {

bool is_interface_address(std::string_view url) {
  return url.starts_with(kInterfaceOrigin);
}

bool may_load(ViewLoad load, std::string_view url) {
  switch (load) {
    case ViewLoad::kNavigation:
    case ViewLoad::kMainFrameDocument:
      return is_interface_address(url);
    case ViewLoad::kNewWindow:
    case ViewLoad::kSubframeDocument:
      return false;
  }
  return false;
}

std::string make_frame_key() {
  static constexpr std::string_view kDigits = "0123456789abcdef";
  std::random_device source;  // the system's random source, not a seeded engine
  std::string key;
  for (int word = 0; word < 4; ++word) {
    auto bits = source();
    for (int digit = 0; digit < 8; ++digit, bits >>= 4) key += kDigits[bits & 0xF];
  }
  return key;
}

bool bridge_accepts(std::string_view page_url, std::string_view message_key,
                    std::string_view frame_key) {
  return is_interface_address(page_url) && !frame_key.empty() && message_key == frame_key;
}

}  // namespace corvane
