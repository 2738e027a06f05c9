#include "close_handshake.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "command_table.h"
#include "window_control.h"

namespace corvane {
namespace {

enum class Input { kRequestListened, kRequestUnlistened, kAnswer, kTimeout };

CloseStep feed(CloseHandshake& handshake, Input input) {
  switch (input) {
    case Input::kRequestListened:
      return handshake.on_close_request(true);
    case Input::kRequestUnlistened:
      return handshake.on_close_request(false);
    case Input::kAnswer:
      return handshake.on_interface_answer();
    case Input::kTimeout:
      return handshake.on_timeout();
  }
  return CloseStep::kNothing;
}

struct HandshakeCase {
  const char* name;
  std::vector<Input> inputs;
  std::vector<CloseStep> steps;
};

TEST(CloseHandshake, DecidesEachStepOfASequence) {
  using enum Input;
  using S = CloseStep;
  const std::vector<HandshakeCase> cases = {
      {"nobody listens: close at once", {kRequestUnlistened}, {S::kClose}},
      {"the interface answers", {kRequestListened, kAnswer}, {S::kAskInterface, S::kClose}},
      {"the interface stays silent", {kRequestListened, kTimeout}, {S::kAskInterface, S::kClose}},
      {"a second request does not wait",
       {kRequestListened, kRequestListened},
       {S::kAskInterface, S::kClose}},
      {"a second request after the listener left",
       {kRequestListened, kRequestUnlistened},
       {S::kAskInterface, S::kClose}},
      {"the timer after the answer does nothing",
       {kRequestListened, kAnswer, kTimeout},
       {S::kAskInterface, S::kClose, S::kNothing}},
      {"a timer with no request does nothing, a request still asks",
       {kTimeout, kRequestListened},
       {S::kNothing, S::kAskInterface}},
      {"the interface closes unasked", {kAnswer}, {S::kClose}},
      {"once closing, a listened request does not ask again",
       {kRequestUnlistened, kRequestListened},
       {S::kClose, S::kClose}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CloseHandshake handshake;
    std::vector<CloseStep> steps;
    for (const Input input : c.inputs) steps.push_back(feed(handshake, input));
    EXPECT_EQ(steps, c.steps);
  }
}

class RecordingWindow final : public WindowControl {
 public:
  void close() override { calls += "close;"; }
  void present() override { calls += "present;"; }
  std::string calls;
};

TEST(CloseWindowCommand, ClosesTheContextsWindowOrFailsWithoutOne) {
  CommandTable table;
  register_window_commands(table);
  const CommandTable::Entry* entry = table.find("close_window");
  ASSERT_NE(entry, nullptr);

  auto window = std::make_shared<RecordingWindow>();
  const CommandResult closed = entry->handler(CommandContext{nullptr, window}, "{}");
  EXPECT_TRUE(closed.ok);
  EXPECT_EQ(closed.value, "null");
  EXPECT_EQ(window->calls, "close;");

  const CommandResult refused = entry->handler(CommandContext{}, "{}");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "There is no window to close");
}

}  // namespace
}  // namespace corvane
