#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "events.h"
#include "window_control.h"

namespace corvane {

namespace files {
class FileDialogs;
}

// Outcome of a command: a JSON value on success, an error text on failure.
struct CommandResult {
  bool ok = false;
  std::string value;

  static CommandResult success(std::string json_value) { return {true, std::move(json_value)}; }
  static CommandResult failure(std::string error_text) { return {false, std::move(error_text)}; }
};

// What the shell hands every command besides its arguments.
struct CommandContext {
  std::shared_ptr<EventEmitter> events;
  std::shared_ptr<WindowControl> window = nullptr;
  // The system's file dialogs over the window; null where there is none.
  std::shared_ptr<files::FileDialogs> file_dialogs = nullptr;
};

using CommandHandler =
    std::function<CommandResult(const CommandContext& context, std::string_view args_json)>;

// The program's native commands by name. Filled before the window exists and
// read-only afterwards, so lookups from any thread need no lock.
class CommandTable {
 public:
  enum class Mode { kSync, kAsync };

  void add(std::string name, Mode mode, CommandHandler handler);
  struct Entry {
    Mode mode;
    CommandHandler handler;
  };
  [[nodiscard]] const Entry* find(std::string_view name) const;

 private:
  std::map<std::string, Entry, std::less<>> entries_;
};

// Text of the rejection for a name that the table does not know.
std::string unknown_command_error(std::string_view name);

}  // namespace corvane
