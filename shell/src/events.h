#pragma once

#include <string>
#include <string_view>

namespace corvane {

// Sends a named event with a JSON payload to the interface. Implementations
// must accept calls from any thread and deliver on the interface's thread.
class EventEmitter {
 public:
  virtual ~EventEmitter() = default;
  virtual void emit(std::string_view name, std::string json_payload) = 0;
};

}  // namespace corvane
