#pragma once

#include "command_table.h"

namespace corvane::platform {

struct ShellOptions {
  // Lets a WebDriver drive the window.
  bool automation = false;
};

// Opens the window and runs the event loop until it closes. Returns the
// process exit code; a shell that cannot be set up reports why on stderr.
// Each platform backend (platform/<name>/) implements it.
int run_shell(int& argc, char**& argv, const CommandTable& commands, const ShellOptions& options);

}  // namespace corvane::platform
