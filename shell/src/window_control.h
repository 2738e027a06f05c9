#pragma once

#include <string_view>

namespace corvane {

class CommandTable;

inline constexpr std::string_view kCloseWindowCommand = "close_window";
inline constexpr std::string_view kKeepWindowCommand = "keep_window";

// The program's window as commands and other launches act on it.
// Implementations accept calls from any thread and act on the window's thread;
// once the window is gone, calls do nothing.
class WindowControl {
 public:
  virtual ~WindowControl() = default;
  // Destroys the window without asking the interface again; the program then ends.
  virtual void close() = 0;
  // Answers a pending close request with "stay open": the window stays, and the
  // next close asks the interface again. Without a pending request it does nothing.
  virtual void keep() = 0;
  // Shows the window and brings it to the front.
  virtual void present() = 0;
};

// Adds kCloseWindowCommand (no arguments): the interface's answer to the
// close-requested event, or its own wish to close; and kKeepWindowCommand (no
// arguments): the answer that keeps the window open, when the interface could
// not save and the person must close again. Both fail where the command
// context has no window.
void register_window_commands(CommandTable& table);

}  // namespace corvane
