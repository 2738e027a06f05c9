#pragma once

#include <string_view>

// The program's identity, in one place: window title, profile folders and --version read it.
namespace corvane::identity {
inline constexpr std::string_view kProductName = "Corvane";
inline constexpr std::string_view kVersion = "0.1.0";
inline constexpr std::string_view kIdentifier = "com.velmorin.corvane";
}  // namespace corvane::identity
