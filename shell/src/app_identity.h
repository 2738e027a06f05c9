#pragma once

#include <string_view>

// package.json's version, passed in by shell/CMakeLists.txt.
#ifndef CORVANE_VERSION
#error "CORVANE_VERSION is not defined: build through shell/CMakeLists.txt"
#endif

// The program's identity, in one place: window title, profile folders and --version read it.
namespace corvane::identity {
inline constexpr std::string_view kProductName = "Corvane";
inline constexpr std::string_view kVersion = CORVANE_VERSION;
inline constexpr std::string_view kIdentifier = "com.velmorin.corvane";
}  // namespace corvane::identity
