#pragma once

#include <string_view>

namespace corvane {

class CommandTable;

inline constexpr std::string_view kCloseWindowCommand = "close_window";

// The program's window as commands and other launches act on it.
// Implementations accept calls from any thread and act on the window's thread;
// once the window is gone, calls do nothing.
class WindowControl {
 public:
  virtual ~WindowControl() = default;
  // Destroys the window without asking the interface again; the program then ends.
  virtual void close() = 0;
  // Shows the window and brings it to the front.
  virtual void present() = 0;
};

// Adds kCloseWindowCommand (no arguments): the interface's answer to the
// close-requested event, or its own wish to close. Fails where the command
// context has no window.
void register_window_commands(CommandTable& table);

}  // namespace corvane
