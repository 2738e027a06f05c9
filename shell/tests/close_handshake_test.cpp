/*
 * Tests the close handshake and the window commands built on it. Each `Input` maps to one
 * handshake method, and a table of input sequences is replayed on a fresh handshake, comparing
 * every returned step. A separate test looks up the close and keep commands in a command table. It
 * checks that each one calls the matching method on the context's window and returns JSON null,
 * and fails with a fixed message when the context has no window.
 */
#include "close_handshake.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "command_table.h"
#include "window_control.h"

namespace corvane {
namespace {

// `kRequestListened` and `kRequestUnlistened` are close requests with and without a listener,
// passed as the flag of `on_close_request`.
enum class Input { kRequestListened, kRequestUnlistened, kAnswer, kKeep, kTimeout };

CloseStep feed(CloseHandshake& handshake, Input input) {
  switch (input) {
    case Input::kRequestListened:
      return handshake.on_close_request(true);
    case Input::kRequestUnlistened:
      return handshake.on_close_request(false);
    case Input::kAnswer:
      return handshake.on_interface_answer();
    case Input::kKeep:
      return handshake.on_interface_keep();
    case Input::kTimeout:
      return handshake.on_timeout();
  }
  // Unreachable for valid enumerators; it gives the function a return on every path.
  return CloseStep::kNothing;
}

struct HandshakeCase {
  const char* name;
  std::vector<Input> inputs;
  std::vector<CloseStep> steps;
};

// Taken together, the cases require these rules. An unlistened request closes at once, and a
// listened one asks the interface. A pending ask is closed by an answer, a timeout or a second
// request, and is dropped by a keep. Once a close is decided, later requests close again while
// timeouts and keeps do nothing.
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
      {"the interface keeps the window; its request's timer does nothing",
       {kRequestListened, kKeep, kTimeout},
       {S::kAskInterface, S::kStayOpen, S::kNothing}},
      {"after a keep the next request asks again, and the answer closes",
       {kRequestListened, kKeep, kRequestListened, kAnswer},
       {S::kAskInterface, S::kStayOpen, S::kAskInterface, S::kClose}},
      {"after a keep the next request asks again, and its timer closes",
       {kRequestListened, kKeep, kRequestListened, kTimeout},
       {S::kAskInterface, S::kStayOpen, S::kAskInterface, S::kClose}},
      {"the interface may keep the window more than once",
       {kRequestListened, kKeep, kRequestListened, kKeep, kRequestListened},
       {S::kAskInterface, S::kStayOpen, S::kAskInterface, S::kStayOpen, S::kAskInterface}},
      {"a keep with no request pending does nothing, a request still asks",
       {kKeep, kRequestListened, kRequestListened},
       {S::kNothing, S::kAskInterface, S::kClose}},
      {"a keep after the second request does not take the close back",
       {kRequestListened, kRequestListened, kKeep, kTimeout},
       {S::kAskInterface, S::kClose, S::kNothing, S::kNothing}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new handshake for each case, so no state leaks from one sequence into the next.
    CloseHandshake handshake;
    std::vector<CloseStep> steps;
    for (const Input input : c.inputs) steps.push_back(feed(handshake, input));
    EXPECT_EQ(steps, c.steps);
  }
}

// Appends each call as "name;", so both which methods ran and their order can be compared as one
// string.
class RecordingWindow final : public WindowControl {
 public:
  void close() override { calls += "close;"; }
  void keep() override { calls += "keep;"; }
  void present() override { calls += "present;"; }
  std::string calls;
};

struct WindowCommandCase {
  const char* name;
  const char* calls;
  const char* without_window;
};

TEST(WindowCommands, ActOnTheContextsWindowOrFailWithoutOne) {
  const std::vector<WindowCommandCase> cases = {
      {"close_window", "close;", "There is no window to close"},
      {"keep_window", "keep;", "There is no window to keep open"},
  };
  CommandTable table;
  register_window_commands(table);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CommandTable::Entry* entry = table.find(c.name);
    ASSERT_NE(entry, nullptr);

    auto window = std::make_shared<RecordingWindow>();
    // Only the window is set; the first context field is left null, so the commands must not need
    // it.
    const CommandResult done = entry->handler(CommandContext{nullptr, window}, "{}");
    EXPECT_TRUE(done.ok);
    EXPECT_EQ(done.value, "null");
    EXPECT_EQ(window->calls, c.calls);

    // A default context has no window, and each command must refuse with its own message.
    const CommandResult refused = entry->handler(CommandContext{}, "{}");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.value, c.without_window);
  }
}

}  // namespace
}  // namespace corvane
