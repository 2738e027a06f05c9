#pragma once

#include <filesystem>
#include <string_view>

#include "result.h"

// The operating system's side of writing a file so that it survives a crash:
// one source per OS (posix_durable_file.cpp, windows_durable_file.cpp),
// chosen by CMake. Error texts are the OS's reasons, for callers to prefix.
namespace corvane::files {

// Creates `file`, which must not exist yet, writes `bytes` to it and flushes
// them to the disk. On failure the file may be left behind for the caller to remove.
Result<void> write_new_file(const std::filesystem::path& file, std::string_view bytes);

// Puts `from` in the place of `to` in one step, replacing any file there, and
// makes the change durable.
Result<void> replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace corvane::files
