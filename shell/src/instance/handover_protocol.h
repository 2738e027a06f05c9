#pragma once

#include <chrono>
#include <string_view>

// What the program-per-profile backends share, whatever carries it: the lock
// file's name and the one-line exchange by which a second launch asks the
// first to come to the front.
namespace corvane::instance::handover {

inline constexpr std::string_view kLockName = "instance.lock";
inline constexpr std::string_view kRequest = "present\n";
inline constexpr std::string_view kAnswer = "ok\n";
inline constexpr auto kRetryPause = std::chrono::milliseconds(50);
// A request line is short; a peer that sends nothing is dropped after this.
inline constexpr auto kRequestReadLimit = std::chrono::seconds(2);

}  // namespace corvane::instance::handover
