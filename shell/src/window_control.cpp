#include "window_control.h"

#include <string>

#include "command_table.h"

namespace corvane {

void register_window_commands(CommandTable& table) {
  // Synchronous: the close is only posted, so the interface still gets its answer.
  table.add(std::string(kCloseWindowCommand), CommandTable::Mode::kSync,
            [](const CommandContext& context, std::string_view) {
              if (!context.window) return CommandResult::failure("There is no window to close");
              context.window->close();
              return CommandResult::success("null");
            });
  table.add(std::string(kKeepWindowCommand), CommandTable::Mode::kSync,
            [](const CommandContext& context, std::string_view) {
              if (!context.window) return CommandResult::failure("There is no window to keep open");
              context.window->keep();
              return CommandResult::success("null");
            });
}

}  // namespace corvane
