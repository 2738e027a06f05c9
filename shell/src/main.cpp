#include <iostream>
#include <memory>
#include <string_view>

#include "app_identity.h"
#include "command_table.h"
#include "file_commands.h"
#include "oauth/callback_server.h"
#include "platform/shell.h"
#include "window_control.h"

int main(int argc, char** argv) {
  corvane::platform::ShellOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--version") {
      std::cout << corvane::identity::kProductName << ' ' << corvane::identity::kVersion << '\n';
      return 0;
    }
    if (arg == "--automation") options.automation = true;
  }

  corvane::CommandTable commands;
  corvane::oauth::register_oauth_commands(commands,
                                          std::make_shared<corvane::oauth::CallbackServer>());
  corvane::register_window_commands(commands);
  corvane::files::register_file_commands(commands);
  return corvane::platform::run_shell(argc, argv, commands, options);
}
