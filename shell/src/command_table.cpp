#include "command_table.h"

namespace corvane {

void CommandTable::add(std::string name, Mode mode, CommandHandler handler) {
  entries_.insert_or_assign(std::move(name), Entry{mode, std::move(handler)});
}

const CommandTable::Entry* CommandTable::find(std::string_view name) const {
  const auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : &it->second;
}

std::string unknown_command_error(std::string_view name) {
  return "Unknown command: " + std::string(name);
}

}  // namespace corvane
