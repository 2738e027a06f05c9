#pragma once

#include <span>

#include "embedded_files.h"

// Tables that the build generates with corvane_embed.
namespace corvane::embedded {
std::span<const EmbeddedFile> interface_files();
// One file, /content-security-policy: the policy the interface was built with.
std::span<const EmbeddedFile> interface_policy();
std::span<const EmbeddedFile> shell_resources();
}  // namespace corvane::embedded
