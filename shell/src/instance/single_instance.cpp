#include "instance/single_instance.h"

#include <cstdint>
#include <string_view>

#include "app_identity.h"

namespace corvane::instance {

namespace {

std::filesystem::path without_trailing_separator(const std::filesystem::path& path) {
  std::filesystem::path normal = path.lexically_normal();
  return normal.has_filename() || !normal.has_relative_path() ? normal : normal.parent_path();
}

// FNV-1a: stable across runs and builds, which std::hash does not promise.
std::uint64_t fnv1a(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325U;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3U;
  }
  return hash;
}

}  // namespace

std::string application_id(const std::filesystem::path& profile_dir,
                           const std::filesystem::path& standard_profile_dir) {
  const std::filesystem::path profile = without_trailing_separator(profile_dir);
  std::string id(identity::kIdentifier);
  if (profile == without_trailing_separator(standard_profile_dir)) return id;
  // A bus name element may not start with a digit, hence the letter.
  static constexpr std::string_view kHex = "0123456789abcdef";
  std::string suffix = ".p";
  const std::uint64_t hash = fnv1a(profile.string());
  for (int shift = 60; shift >= 0; shift -= 4) suffix += kHex[(hash >> shift) & 0xFU];
  return id + suffix;
}

}  // namespace corvane::instance
