#include "bridge/bridge_core.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

namespace corvane::bridge {
namespace {

using namespace std::chrono_literals;

constexpr const char* kKey = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
constexpr const char* kPage = "corvane://localhost/project/x";
constexpr const char* kFrameRefusal =
    "[bridge] refused a message from a frame that is not the interface's main frame";

// A message's text with this run's key put in place of $KEY.
std::string keyed(std::string text) {
  const auto at = text.find("$KEY");
  if (at != std::string::npos) text.replace(at, 4, kKey);
  return text;
}

// Stands in for the web view: the interface's thread is the test's own, and
// tasks posted to it wait until the test runs them.
class Backend {
 public:
  Host host() {
    return Host{
        .post =
            [this](std::function<void()> task) {
              const std::scoped_lock lock(mutex_);
              posted_.push_back(std::move(task));
              arrived_.notify_all();
            },
        .deliver = [this](const std::string& text) { delivered.push_back(text); },
        .open_url = [this](const std::string& url) -> Result<void> {
          opened.push_back(url);
          if (url.starts_with("file:")) return Error{0, "Not allowed to open this address: file"};
          return {};
        },
        .log = [this](const std::string& line) { log.push_back(line); },
    };
  }

  // Runs what was posted so far, as the main loop would.
  void run_posted() {
    std::deque<std::function<void()>> tasks;
    {
      const std::scoped_lock lock(mutex_);
      tasks.swap(posted_);
    }
    for (auto& task : tasks) task();
  }

  // Waits until that many tasks are waiting (some from worker threads), then runs them.
  bool run_when_posted(std::size_t count = 1) {
    {
      std::unique_lock lock(mutex_);
      if (!arrived_.wait_for(lock, 5s, [&] { return posted_.size() >= count; })) return false;
    }
    run_posted();
    return true;
  }

  std::vector<std::string> delivered;
  std::vector<std::string> opened;
  std::vector<std::string> log;

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<std::function<void()>> posted_;
};

class RecordingWindow final : public WindowControl {
 public:
  void close() override { ++closes; }
  void keep() override {}
  void present() override {}
  int closes = 0;
};

CommandTable test_commands() {
  CommandTable table;
  const auto echo = [](const CommandContext&, std::string_view args) {
    return CommandResult::success(std::string(args));
  };
  table.add("echo", CommandTable::Mode::kSync, echo);
  table.add("echo_later", CommandTable::Mode::kAsync, echo);
  table.add("refuse", CommandTable::Mode::kSync, [](const CommandContext&, std::string_view) {
    return CommandResult::failure("Refused: \"why\"\n");
  });
  table.add("silent", CommandTable::Mode::kSync,
            [](const CommandContext&, std::string_view) { return CommandResult::success(""); });
  table.add("close", CommandTable::Mode::kSync,
            [](const CommandContext& context, std::string_view) {
              if (!context.window) return CommandResult::failure("no window");
              context.window->close();
              return CommandResult::success("null");
            });
  table.add("ping", CommandTable::Mode::kSync,
            [](const CommandContext& context, std::string_view args) {
              context.events->emit("pinged", std::string(args));
              return CommandResult::success("null");
            });
  return table;
}

class BridgeCoreTest : public ::testing::Test {
 protected:
  Receipt send(const std::string& text, const char* page = kPage) {
    return core.receive(page, keyed(text));
  }

  Backend backend;
  CommandTable commands = test_commands();
  WorkerPool pool{1};
  Core core{commands, pool, kKey, backend.host()};
};

struct ExchangeCase {
  const char* name;
  const char* page;
  std::string text;  // $KEY stands for this run's key
  Receipt receipt;
  std::vector<std::string> replies;
  std::vector<std::string> log;
};

std::ostream& operator<<(std::ostream& out, const ExchangeCase& c) {
  return out << c.name;
}

class ExchangeTest : public BridgeCoreTest, public ::testing::WithParamInterface<ExchangeCase> {};

TEST_P(ExchangeTest, AnswersWithReplyTexts) {
  const ExchangeCase& c = GetParam();
  EXPECT_EQ(send(c.text, c.page), c.receipt);
  EXPECT_EQ(backend.delivered, c.replies);
  EXPECT_EQ(backend.log, c.log);
}

std::string nested(int depth) {
  return R"({"id":1,"key":"$KEY","kind":"invoke","name":"echo","args":)" + std::string(depth, '[') +
         std::string(depth, ']') + "}";
}

const auto kAccepted = Receipt::kAccepted;
const auto kRefused = Receipt::kRefused;
const std::vector<std::string> kNone;

INSTANTIATE_TEST_SUITE_P(
    Commands, ExchangeTest,
    ::testing::Values(
        ExchangeCase{
            "arguments passed as they came",
            kPage,
            R"({"id":1,"key":"$KEY","kind":"invoke","name":"echo","args":{"a":[1,-2.5e3,{"b":null}],"c":"\u00e9\"}"}})",
            kAccepted,
            {R"({"id":1,"ok":true,"value":{"a":[1,-2.5e3,{"b":null}],"c":"\u00e9\"}"}})"},
            {}},
        ExchangeCase{"no arguments is an empty object",
                     kPage,
                     R"( { "kind" : "invoke", "name" : "echo", "key" : "$KEY", "id" : 2 } )",
                     kAccepted,
                     {R"({"id":2,"ok":true,"value":{}})"},
                     {}},
        ExchangeCase{"escapes in the command's name",
                     kPage,
                     R"({"id":3,"key":"$KEY","kind":"invoke","name":"ec\u0068o","args":7})",
                     kAccepted,
                     {R"({"id":3,"ok":true,"value":7})"},
                     {}},
        ExchangeCase{"a failure's text, quoted",
                     kPage,
                     R"({"id":4,"key":"$KEY","kind":"invoke","name":"refuse"})",
                     kAccepted,
                     {R"({"id":4,"ok":false,"error":"Refused: \"why\"\n"})"},
                     {}},
        ExchangeCase{"a command with no value",
                     kPage,
                     R"({"id":5,"key":"$KEY","kind":"invoke","name":"silent"})",
                     kAccepted,
                     {R"({"id":5,"ok":true,"value":null})"},
                     {}},
        ExchangeCase{"an unknown command",
                     kPage,
                     R"({"id":6,"key":"$KEY","kind":"invoke","name":"nope"})",
                     kAccepted,
                     {R"({"id":6,"ok":false,"error":"Unknown command: nope"})"},
                     {}},
        ExchangeCase{"the largest id the page can count",
                     kPage,
                     R"({"id":9007199254740991,"key":"$KEY","kind":"invoke","name":"echo"})",
                     kAccepted,
                     {R"({"id":9007199254740991,"ok":true,"value":{}})"},
                     {}}));

INSTANTIATE_TEST_SUITE_P(
    PageRequests, ExchangeTest,
    ::testing::Values(
        ExchangeCase{"an address to open",
                     kPage,
                     R"({"id":1,"key":"$KEY","kind":"openUrl","url":"https://example.com/a"})",
                     kAccepted,
                     {R"({"id":1,"ok":true,"value":null})"},
                     {}},
        ExchangeCase{"an address the opener refuses",
                     kPage,
                     R"({"id":2,"key":"$KEY","kind":"openUrl","url":"file:///etc/passwd"})",
                     kAccepted,
                     {R"({"id":2,"ok":false,"error":"Not allowed to open this address: file"})"},
                     {"[opener] Not allowed to open this address: file"}},
        ExchangeCase{
            "a content policy report, on one line",
            kPage,
            R"j({"id":3,"key":"$KEY","kind":"report","text":"blocked\nhttps://x.test/\u0007 (img-src)"})j",
            kAccepted,
            {R"({"id":3,"ok":true,"value":null})"},
            {"[page] blocked https://x.test/  (img-src)"}},
        ExchangeCase{
            "a report cut to its first 600 bytes",
            kPage,
            R"({"id":4,"key":"$KEY","kind":"report","text":")" + std::string(700, 'r') + "\"}",
            kAccepted,
            {R"({"id":4,"ok":true,"value":null})"},
            {"[page] " + std::string(600, 'r')}}));

INSTANTIATE_TEST_SUITE_P(
    Malformed, ExchangeTest,
    ::testing::Values(ExchangeCase{"an unknown kind",
                                   kPage,
                                   R"({"id":1,"key":"$KEY","kind":"eval","code":"1"})",
                                   kAccepted,
                                   {R"({"id":1,"ok":false,"error":"Malformed bridge message"})"},
                                   {}},
                      ExchangeCase{"a kind that is not a string",
                                   kPage,
                                   R"({"id":2,"key":"$KEY","kind":["invoke"],"name":"echo"})",
                                   kAccepted,
                                   {R"({"id":2,"ok":false,"error":"Malformed bridge message"})"},
                                   {}},
                      ExchangeCase{"an invoke without a name",
                                   kPage,
                                   R"({"id":3,"key":"$KEY","kind":"invoke"})",
                                   kAccepted,
                                   {R"({"id":3,"ok":false,"error":"Malformed bridge message"})"},
                                   {}},
                      ExchangeCase{"a name that is not a string",
                                   kPage,
                                   R"({"id":4,"key":"$KEY","kind":"invoke","name":1})",
                                   kAccepted,
                                   {R"({"id":4,"ok":false,"error":"Malformed bridge message"})"},
                                   {}},
                      ExchangeCase{"an unlisten without a listener",
                                   kPage,
                                   R"({"id":5,"key":"$KEY","kind":"unlisten"})",
                                   kAccepted,
                                   {R"({"id":5,"ok":false,"error":"Malformed bridge message"})"},
                                   {}},
                      ExchangeCase{"no id",
                                   kPage,
                                   R"({"key":"$KEY","kind":"invoke","name":"echo"})",
                                   kAccepted,
                                   {R"({"id":null,"ok":false,"error":"Malformed bridge message"})"},
                                   {}},
                      ExchangeCase{"an id that is a string",
                                   kPage,
                                   R"({"id":"1","key":"$KEY","kind":"invoke","name":"echo"})",
                                   kAccepted,
                                   {R"({"id":null,"ok":false,"error":"Malformed bridge message"})"},
                                   {}},
                      ExchangeCase{"a negative id",
                                   kPage,
                                   R"({"id":-1,"key":"$KEY","kind":"invoke","name":"echo"})",
                                   kAccepted,
                                   {R"({"id":null,"ok":false,"error":"Malformed bridge message"})"},
                                   {}},
                      ExchangeCase{"a fractional id",
                                   kPage,
                                   R"({"id":1.5,"key":"$KEY","kind":"invoke","name":"echo"})",
                                   kAccepted,
                                   {R"({"id":null,"ok":false,"error":"Malformed bridge message"})"},
                                   {}},
                      ExchangeCase{
                          "an id beyond the page's integers",
                          kPage,
                          R"({"id":9007199254740992,"key":"$KEY","kind":"invoke","name":"echo"})",
                          kAccepted,
                          {R"({"id":null,"ok":false,"error":"Malformed bridge message"})"},
                          {}}));

// Text that cannot be read has no key that can be trusted: its sender is refused.
INSTANTIATE_TEST_SUITE_P(
    Unreadable, ExchangeTest,
    ::testing::Values(
        ExchangeCase{"cut short",
                     kPage,
                     R"({"id":1,"key":"$KEY","kind":"invoke","name":"echo")",
                     kRefused,
                     kNone,
                     {kFrameRefusal}},
        ExchangeCase{"something after the object",
                     kPage,
                     R"({"id":1,"key":"$KEY","kind":"invoke","name":"echo"} {})",
                     kRefused,
                     kNone,
                     {kFrameRefusal}},
        ExchangeCase{"not an object", kPage, R"(["$KEY"])", kRefused, kNone, {kFrameRefusal}},
        ExchangeCase{"empty", kPage, "", kRefused, kNone, {kFrameRefusal}},
        ExchangeCase{"a bad escape in the arguments",
                     kPage,
                     R"({"id":1,"key":"$KEY","kind":"invoke","name":"echo","args":"\x"})",
                     kRefused,
                     kNone,
                     {kFrameRefusal}},
        ExchangeCase{"a bare word in the arguments",
                     kPage,
                     R"({"id":1,"key":"$KEY","kind":"invoke","name":"echo","args":[undefined]})",
                     kRefused,
                     kNone,
                     {kFrameRefusal}},
        ExchangeCase{"a trailing comma",
                     kPage,
                     R"({"id":1,"key":"$KEY","kind":"invoke","name":"echo",})",
                     kRefused,
                     kNone,
                     {kFrameRefusal}},
        ExchangeCase{"a member named twice",
                     kPage,
                     R"({"id":1,"key":"$KEY","kind":"invoke","name":"echo","name":"silent"})",
                     kRefused,
                     kNone,
                     {kFrameRefusal}},
        ExchangeCase{
            "arguments nested too deep", kPage, nested(100), kRefused, kNone, {kFrameRefusal}}));

TEST_F(BridgeCoreTest, ArgumentsNestedWithinTheLimitAreRead) {
  EXPECT_EQ(send(nested(40)), Receipt::kAccepted);
  EXPECT_EQ(backend.delivered,
            std::vector<std::string>{R"({"id":1,"ok":true,"value":)" + std::string(40, '[') +
                                     std::string(40, ']') + "}"});
}

INSTANTIATE_TEST_SUITE_P(
    Senders, ExchangeTest,
    ::testing::Values(
        ExchangeCase{"no key: a frame inside the page",
                     kPage,
                     R"({"id":1,"kind":"openUrl","url":"https://e.test/"})",
                     kRefused,
                     kNone,
                     {kFrameRefusal}},
        ExchangeCase{
            "a wrong key",
            kPage,
            R"({"id":1,"key":"0f1e2d3c4b5a69788796a5b4c3d2e1f1","kind":"invoke","name":"close"})",
            kRefused,
            kNone,
            {kFrameRefusal}},
        ExchangeCase{"a key that is not a string",
                     kPage,
                     R"({"id":1,"key":7,"kind":"invoke","name":"close"})",
                     kRefused,
                     kNone,
                     {kFrameRefusal}},
        ExchangeCase{"the key on a page that is not the interface",
                     "https://example.com/",
                     R"({"id":1,"key":"$KEY","kind":"invoke","name":"close"})",
                     kRefused,
                     kNone,
                     {"[bridge] refused a message from https://example.com/"}},
        ExchangeCase{"the key with no page shown",
                     "",
                     R"({"id":1,"key":"$KEY","kind":"invoke","name":"close"})",
                     kRefused,
                     kNone,
                     {"[bridge] refused a message from an unknown page"}}));

TEST_F(BridgeCoreTest, RefusedMessagesDoNothing) {
  RecordingWindow window;
  core.set_window(std::shared_ptr<WindowControl>(&window, [](WindowControl*) {}));
  send(R"({"id":1,"kind":"invoke","name":"close"})");
  send(R"({"id":2,"kind":"openUrl","url":"https://example.com/"})");
  send(R"({"id":3,"kind":"listen","name":"pinged"})");
  send(R"({"id":1,"key":"$KEY","kind":"invoke","name":"close"})", "https://example.com/");
  EXPECT_EQ(window.closes, 0);
  EXPECT_TRUE(backend.opened.empty());
  EXPECT_FALSE(core.listens("pinged"));
  EXPECT_TRUE(backend.delivered.empty());
}

TEST_F(BridgeCoreTest, CommandsActOnTheWindowTheyAreGiven) {
  RecordingWindow window;
  core.set_window(std::shared_ptr<WindowControl>(&window, [](WindowControl*) {}));
  send(R"({"id":1,"key":"$KEY","kind":"invoke","name":"close"})");
  EXPECT_EQ(window.closes, 1);
}

TEST_F(BridgeCoreTest, AsyncCommandsRunOnTheWorkersAndAnswerOnTheInterfacesThread) {
  std::thread::id ran_on;
  commands.add("where", CommandTable::Mode::kAsync, [&](const CommandContext&, std::string_view) {
    ran_on = std::this_thread::get_id();
    return CommandResult::failure("done");
  });
  EXPECT_EQ(send(R"({"id":7,"key":"$KEY","kind":"invoke","name":"echo_later","args":[1]})"),
            Receipt::kAccepted);
  ASSERT_TRUE(backend.run_when_posted());
  EXPECT_EQ(send(R"({"id":8,"key":"$KEY","kind":"invoke","name":"where"})"), Receipt::kAccepted);
  ASSERT_TRUE(backend.run_when_posted());
  EXPECT_EQ(backend.delivered, (std::vector<std::string>{R"({"id":7,"ok":true,"value":[1]})",
                                                         R"({"id":8,"ok":false,"error":"done"})"}));
  EXPECT_NE(ran_on, std::this_thread::get_id());
}

TEST_F(BridgeCoreTest, AnAsyncReplyOwedToAReplacedPageIsDropped) {
  // The new page counts its requests from 1 again: the old answer must not settle its request 1.
  send(R"({"id":1,"key":"$KEY","kind":"invoke","name":"echo_later"})");
  core.page_replaced();
  ASSERT_TRUE(backend.run_when_posted());
  EXPECT_TRUE(backend.delivered.empty());
  send(R"({"id":1,"key":"$KEY","kind":"invoke","name":"echo_later","args":2})");
  ASSERT_TRUE(backend.run_when_posted());
  EXPECT_EQ(backend.delivered, std::vector<std::string>{R"({"id":1,"ok":true,"value":2})"});
}

TEST(BridgeCoreLifetime, AnswersAndEventsArrivingAfterTheCoreAreDropped) {
  Backend backend;
  const CommandTable commands = test_commands();
  WorkerPool pool(1);
  std::shared_ptr<EventEmitter> events;
  {
    Core core(commands, pool, kKey, backend.host());
    events = core.events();
    core.receive(kPage, keyed(R"({"id":1,"key":"$KEY","kind":"listen","name":"pinged"})"));
    core.receive(kPage, keyed(R"({"id":2,"key":"$KEY","kind":"invoke","name":"echo_later"})"));
    events->emit("pinged", "1");
    backend.delivered.clear();
  }
  events->emit("pinged", "2");
  ASSERT_TRUE(backend.run_when_posted(3));
  EXPECT_TRUE(backend.delivered.empty());
}

TEST_F(BridgeCoreTest, EventsReachOnlyTheNamesListenedTo) {
  send(R"({"id":1,"key":"$KEY","kind":"listen","name":"pinged"})");
  send(R"({"id":2,"key":"$KEY","kind":"listen","name":"pinged"})");
  EXPECT_TRUE(core.listens("pinged"));
  EXPECT_FALSE(core.listens("other"));
  backend.delivered.clear();

  core.events()->emit("other", "1");
  send(R"({"id":3,"key":"$KEY","kind":"invoke","name":"ping","args":{"n":1}})");
  EXPECT_EQ(backend.delivered, std::vector<std::string>{R"({"id":3,"ok":true,"value":null})"});
  backend.run_posted();
  EXPECT_EQ(backend.delivered.back(), R"({"event":"pinged","payload":{"n":1}})");
  EXPECT_EQ(backend.delivered.size(), 2U);

  // One of two listeners gone: the name is still listened to.
  send(R"({"id":4,"key":"$KEY","kind":"unlisten","listener":1})");
  EXPECT_TRUE(core.listens("pinged"));
  send(R"({"id":5,"key":"$KEY","kind":"unlisten","listener":2})");
  EXPECT_FALSE(core.listens("pinged"));
  backend.delivered.clear();
  core.events()->emit("pinged", "2");
  backend.run_posted();
  EXPECT_TRUE(backend.delivered.empty());
}

TEST_F(BridgeCoreTest, EventsFromOtherThreadsArriveOnTheInterfacesThread) {
  send(R"({"id":1,"key":"$KEY","kind":"listen","name":"pinged"})");
  backend.delivered.clear();
  std::thread([events = core.events()] { events->emit("pinged", "\"from a worker\""); }).join();
  EXPECT_TRUE(backend.delivered.empty());
  backend.run_posted();
  EXPECT_EQ(backend.delivered,
            std::vector<std::string>{R"({"event":"pinged","payload":"from a worker"})"});
}

TEST_F(BridgeCoreTest, AnEventIsCheckedAgainstTheListenersWhenItArrives) {
  send(R"({"id":1,"key":"$KEY","kind":"listen","name":"pinged"})");
  core.events()->emit("pinged", "null");
  send(R"({"id":2,"key":"$KEY","kind":"unlisten","listener":1})");
  backend.delivered.clear();
  backend.run_posted();
  EXPECT_TRUE(backend.delivered.empty());
}

TEST_F(BridgeCoreTest, ANewPageStartsWithNoListeners) {
  send(R"({"id":1,"key":"$KEY","kind":"listen","name":"pinged"})");
  core.page_replaced();
  EXPECT_FALSE(core.listens("pinged"));
  backend.delivered.clear();
  core.events()->emit("pinged", "null");
  backend.run_posted();
  EXPECT_TRUE(backend.delivered.empty());
}

}  // namespace
}  // namespace corvane::bridge
