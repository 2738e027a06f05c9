/*
 * Tests a loopback listener that receives one browser redirect. `start` returns the port as a JSON
 * string, and a listener thread then accepts one connection and reads the request. It answers with
 * a fixed page, emits one event carrying the callback URL and closes. `RecordingEmitter` collects
 * events from that thread under a mutex, and the tests pull them with bounded waits. Starting
 * again replaces the previous listener without an event. Short limits and lowered descriptor
 * limits drive the timeout and failure paths. Each test that opens a listener waits until its port
 * refuses connections before it ends, so no listener outlives its test.
 */
#include "oauth/callback_server.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "json.h"
#include "net/socket.h"
#include "support/loopback_client.h"

namespace corvane::oauth {
namespace {

using namespace std::chrono_literals;

// Default bound for waiting on an event and the deadline of `expect_closed`, so a broken listener
// fails a test instead of hanging it.
constexpr auto kTimeout = 5s;

// The exact bytes expected from the listener; responses are compared whole, so any change to the
// page the server sends must be mirrored here.
const std::string kReply =
    "HTTP/1.1 200 OK\r\n"
    "Content-Type: text/html\r\n"
    "Content-Length: 163\r\n"
    "Connection: close\r\n"
    "\r\n"
    "<html><body><script>window.close();</script>"
    "<p style=\"font-family:sans-serif;padding:40px;color:#333\">"
    "Sign-in successful! You can close this tab.</p></body></html>";

// One emitted event; `payload` is JSON text exactly as passed to `emit`, such as a quoted URL or a
// quoted error message.
struct Event {
  std::string name;
  std::string payload;
};

// Records events from the listener thread; waits are bounded so no test hangs.
class RecordingEmitter : public EventEmitter {
 public:
  // Runs on the listener thread; the notification comes after the lock is released so the woken
  // waiter does not block straight away on the mutex.
  void emit(std::string_view name, std::string json_payload) override {
    {
      std::lock_guard lock(mutex_);
      events_.push_back({std::string(name), std::move(json_payload)});
    }
    arrived_.notify_all();
  }

  // Returns events in emission order, or nullopt if none arrives within `timeout`; the predicate
  // also catches events emitted before the wait began and ignores spurious wakeups.
  std::optional<Event> next(std::chrono::milliseconds timeout = kTimeout) {
    std::unique_lock lock(mutex_);
    if (!arrived_.wait_for(lock, timeout, [&] { return !events_.empty(); })) return std::nullopt;
    Event event = std::move(events_.front());
    events_.pop_front();
    return event;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<Event> events_;
};

using testing::connect_to;
using testing::Connected;
using testing::read_to_end;

Connected connect_loopback(std::uint16_t port) {
  return connect_to("127.0.0.1", port);
}

// ASSERT_TRUE inside a void helper returns only from this helper, so the calling test records the
// failure but keeps running.
void send_request(const net::Socket& socket, std::string_view request) {
  ASSERT_TRUE(testing::send_and_finish(socket, request));
}

// Short limits, so that the tests of time limits take a moment.
constexpr ListenerLimits kQuickLimits{.request_wait = 300ms, .lifetime = 600ms};

// The command result's value is a JSON string holding the decimal port, e.g. "\"49152\"" parses to
// "49152" and then to 49152; on failure it returns 0 after a non-fatal failure, so the test
// continues.
std::uint16_t start(CallbackServer& server, const std::shared_ptr<RecordingEmitter>& events) {
  const CommandResult result = server.start(events);
  EXPECT_TRUE(result.ok) << result.value;
  const Result<std::string> text = json::parse_string(result.value);
  EXPECT_TRUE(text.has_value()) << result.value;
  return text ? static_cast<std::uint16_t>(std::stoul(*text)) : 0;
}

std::string callback_payload(std::uint16_t port, std::string_view target) {
  return "\"http://127.0.0.1:" + std::to_string(port) + std::string(target) + "\"";
}

// Sends one request and returns what the server answered.
std::string round_trip(std::uint16_t port, std::string_view request) {
  // On a failed connect this returns an empty string, so the caller's comparison with `kReply`
  // fails rather than the helper crashing.
  Connected client = connect_loopback(port);
  EXPECT_TRUE(client.socket.is_open()) << net::os_error(client.error).text;
  if (!client.socket.is_open()) return {};
  send_request(client.socket, request);
  return read_to_end(client.socket);
}

// The listener closes just after its event is emitted; waits (bounded) until
// the port refuses connections. Tests end with this so that no listener
// thread is still closing descriptors when the next test starts.
void expect_closed(std::uint16_t port) {
  const auto deadline = std::chrono::steady_clock::now() + kTimeout;
  // `error` starts at 0, which is not the refused code, so at least one connect is always tried;
  // any other result, success included, keeps polling every 5ms until the deadline.
  const int refused = testing::connection_refused();
  int error = 0;
  while (error != refused && std::chrono::steady_clock::now() < deadline) {
    error = connect_loopback(port).error;
    if (error != refused) std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(error, refused) << net::os_error(error).text;
}

// Checks the one event of a listener, then that it closed.
void expect_callback(RecordingEmitter& events, std::uint16_t port, std::string_view target) {
  // The ASSERT only leaves this helper, so a missing event skips the closed-port check but not the
  // rest of the calling test.
  const std::optional<Event> event = events.next();
  ASSERT_TRUE(event.has_value()) << "no event within the timeout";
  EXPECT_EQ(event->name, "google-oauth-callback");
  EXPECT_EQ(event->payload, callback_payload(port, target));
  expect_closed(port);
}

#ifndef _WIN32
// Lowers the open-file limit to leave `spare` free descriptors; restores it on exit.
class DescriptorsExhausted {
 public:
  // If descriptors 0 to 5 are taken, the probe `open` returns 6, and spare 2 sets the soft limit
  // to 8, so only descriptors 6 and 7 can still be opened.
  explicit DescriptorsExhausted(int spare) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    // The lowest free descriptor number: every number below it is taken.
    const int lowest_free = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::close(lowest_free);
    rlimit lowered = saved_;
    lowered.rlim_cur = static_cast<rlim_t>(lowest_free) + static_cast<rlim_t>(spare);
    ::setrlimit(RLIMIT_NOFILE, &lowered);
  }
  // Restores the saved limit when the scope ends, so the assertions and tests that follow can open
  // descriptors again.
  ~DescriptorsExhausted() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  DescriptorsExhausted(const DescriptorsExhausted&) = delete;
  DescriptorsExhausted& operator=(const DescriptorsExhausted&) = delete;

 private:
  rlimit saved_{};
};

// UBSan checks a dynamic type the first time it sees it and needs a pipe to
// do so; with descriptors exhausted that check itself would fail. One
// complete callback beforehand shows it every type the listener uses.
void check_types_while_descriptors_are_free() {
  CallbackServer server;
  auto events = std::make_shared<RecordingEmitter>();
  const std::uint16_t port = start(server, events);
  // An empty request still counts as a callback with target "/", which lets the listener finish
  // and close before any limit is lowered.
  round_trip(port, "");
  expect_callback(*events, port, "/");
}
#endif

// Checks the wire form: quotes around one or more digits, no leading zero and a value that fits a
// port.
TEST(CallbackServer, ReturnsPortAsDecimalJsonString) {
  CallbackServer server;
  auto events = std::make_shared<RecordingEmitter>();
  const CommandResult result = server.start(events);
  ASSERT_TRUE(result.ok) << result.value;
  // Three characters is the shortest possible value: two quotes around one digit.
  ASSERT_GE(result.value.size(), 3u);
  EXPECT_EQ(result.value.front(), '"');
  EXPECT_EQ(result.value.back(), '"');
  const std::string digits = result.value.substr(1, result.value.size() - 2);
  EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << digits;
  // A leading zero is ruled out, which also rules out port 0.
  EXPECT_NE(digits.front(), '0');
  const unsigned long port = std::stoul(digits);
  ASSERT_LE(port, 65535u);

  round_trip(static_cast<std::uint16_t>(port), "");  // lets the listener thread finish
  expect_callback(*events, static_cast<std::uint16_t>(port), "/");
}

TEST(CallbackServer, ListensOnIpv4LoopbackOnly) {
  CallbackServer server;
  auto events = std::make_shared<RecordingEmitter>();
  const std::uint16_t port = start(server, events);

  // 127.0.0.2 reaches this machine too, as do its interface addresses.
  std::vector<std::string> others = testing::non_loopback_ipv4_addresses();
  others.emplace_back("127.0.0.2");
  for (const std::string& address : others) {
    SCOPED_TRACE(address);
    const Connected attempt = connect_to(address, port);
    EXPECT_FALSE(attempt.socket.is_open());
    // Refused, not a timeout, shows that nothing listens on that address and port at all.
    EXPECT_EQ(attempt.error, testing::connection_refused()) << net::os_error(attempt.error).text;
  }

  // The refused attempts elsewhere did not use up the listener; loopback still gets the full
  // answer.
  EXPECT_EQ(round_trip(port, "GET /loopback HTTP/1.1\r\n\r\n"), kReply);
  expect_callback(*events, port, "/loopback");
}

TEST(CallbackServer, AnswersBrowserRedirectAndReportsTarget) {
  CallbackServer server;
  auto events = std::make_shared<RecordingEmitter>();
  const std::uint16_t port = start(server, events);
  // Percent escapes and several parameters must come back unchanged in the event, so the listener
  // reports the raw request target without decoding it.
  const std::string target =
      "/?state=x7&code=4%2F0AeanS0b&scope=email%20profile%20openid&authuser=0&prompt=consent";
  const std::string request = "GET " + target +
                              " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nUser-Agent: test\r\nAccept: text/html\r\n\r\n";

  EXPECT_EQ(round_trip(port, request), kReply);
  expect_callback(*events, port, target);
}

TEST(CallbackServer, ClientSendingNothingGivesRootTarget) {
  CallbackServer server;
  auto events = std::make_shared<RecordingEmitter>();
  const std::uint16_t port = start(server, events);
  {
    Connected client = connect_loopback(port);
    ASSERT_TRUE(client.socket.is_open()) << net::os_error(client.error).text;
  }  // closed without a byte sent
  // A client that sends nothing still produces exactly one event, with the root target.
  expect_callback(*events, port, "/");
}

TEST(CallbackServer, ReadsOnlyTheFirst8192Bytes) {
  CallbackServer server;
  auto events = std::make_shared<RecordingEmitter>();
  const std::uint16_t port = start(server, events);
  // Byte 8192 is the first half of "é"; the rest of the line and the headers are not read.
  const std::string filler(8192 - 6, 'a');
  const std::string request =
      "GET /" + filler + "\xC3\xA9" + "tail HTTP/1.1\r\nHost: x\r\n" + std::string(4000, 'h');

  Connected client = connect_loopback(port);
  ASSERT_TRUE(client.socket.is_open()) << net::os_error(client.error).text;
  send_request(client.socket, request);
  // The server closes with request bytes unread, which may reset the
  // connection, so only the event is checked here.
  expect_callback(*events, port, "/" + filler + "\xEF\xBF\xBD");
}

TEST(CallbackServer, AnswersOnlyOnce) {
  CallbackServer server;
  auto events = std::make_shared<RecordingEmitter>();
  const std::uint16_t port = start(server, events);
  EXPECT_EQ(round_trip(port, "GET /first HTTP/1.1\r\n\r\n"), kReply);
  expect_callback(*events, port, "/first");  // also connects until refused
  // Once the listener has closed, no second event appears, even though `expect_closed` may have
  // connected while polling.
  EXPECT_FALSE(events->next(100ms).has_value()) << "a later connection was reported";
}

TEST(CallbackServer, ANewAttemptClosesThePreviousListenerWithoutAnEvent) {
  CallbackServer server;
  auto first_events = std::make_shared<RecordingEmitter>();
  auto second_events = std::make_shared<RecordingEmitter>();
  const std::uint16_t first = start(server, first_events);
  // Starting while a listener is open gives a new port; the first listener must close without
  // emitting anything.
  const std::uint16_t second = start(server, second_events);
  ASSERT_NE(first, second);

  expect_closed(first);
  EXPECT_EQ(round_trip(second, "GET /second HTTP/1.1\r\n\r\n"), kReply);
  expect_callback(*second_events, second, "/second");
  EXPECT_FALSE(first_events->next(100ms).has_value()) << "the replaced attempt reported something";
}

TEST(CallbackServer, ANewAttemptReplacesOneHeldByASilentConnection) {
  CallbackServer server;
  auto first_events = std::make_shared<RecordingEmitter>();
  const std::uint16_t first = start(server, first_events);
  Connected holder = connect_loopback(first);
  ASSERT_TRUE(holder.socket.is_open()) << net::os_error(holder.error).text;
  std::this_thread::sleep_for(100ms);  // accepted, and waiting for a request

  auto second_events = std::make_shared<RecordingEmitter>();
  const std::uint16_t second = start(server, second_events);
  // The connection held on the replaced listener sees end of stream with no bytes, not the success
  // page.
  EXPECT_EQ(read_to_end(holder.socket), "") << "the held connection was answered";
  expect_closed(first);
  EXPECT_EQ(round_trip(second, "GET /?code=c HTTP/1.1\r\n\r\n"), kReply);
  expect_callback(*second_events, second, "/?code=c");
  EXPECT_FALSE(first_events->next(100ms).has_value());
}

TEST(CallbackServer, ClosesASilentConnectionUnansweredAndReportsNoCode) {
  CallbackServer server(kQuickLimits);
  auto events = std::make_shared<RecordingEmitter>();
  const std::uint16_t port = start(server, events);
  const auto connected_at = std::chrono::steady_clock::now();
  Connected holder = connect_loopback(port);
  ASSERT_TRUE(holder.socket.is_open()) << net::os_error(holder.error).text;

  EXPECT_EQ(read_to_end(holder.socket), "");
  // Getting end of stream no earlier than `request_wait` after connecting shows the listener waits
  // the full request limit before giving up.
  EXPECT_GE(std::chrono::steady_clock::now() - connected_at, kQuickLimits.request_wait);
  // A timed-out silent connection is reported the same way as an empty request, with target "/".
  expect_callback(*events, port, "/");
}

TEST(CallbackServer, ClosesWithoutAnEventWhenNobodyCameInTime) {
  CallbackServer server(kQuickLimits);
  auto events = std::make_shared<RecordingEmitter>();
  const std::uint16_t port = start(server, events);
  // Sleeps 800ms, past the 600ms lifetime, with a 200ms margin before checking the port.
  std::this_thread::sleep_for(kQuickLimits.lifetime + 200ms);
  expect_closed(port);
  EXPECT_FALSE(events->next(100ms).has_value());
}

TEST(CallbackServer, DestroyingTheServerClosesItsListener) {
  auto events = std::make_shared<RecordingEmitter>();
  std::uint16_t port = 0;
  {
    CallbackServer server;
    port = start(server, events);
  }
  expect_closed(port);
  EXPECT_FALSE(events->next(100ms).has_value());
}

#ifdef _WIN32
constexpr const char* kNoDescriptorLimit =
    "Windows has no per-process limit of open handles (RLIMIT_NOFILE) to exhaust";
#endif

TEST(CallbackServer, ReportsFailureToOpenListener) {
#ifdef _WIN32
  GTEST_SKIP() << kNoDescriptorLimit;
#else
  CallbackServer server;
  auto events = std::make_shared<RecordingEmitter>();
  // Must run before the limit is lowered.
  check_types_while_descriptors_are_free();
  CommandResult result;
  {
    // No spare descriptor is left, so the listener socket cannot be created and `start` must fail
    // synchronously.
    const DescriptorsExhausted none_spare(0);
    result = server.start(events);
  }
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.value, "Failed to bind TCP listener: Too many open files (os error 24)");
#endif
}

TEST(CallbackServer, ReportsFailedAcceptAsErrorEvent) {
#ifdef _WIN32
  GTEST_SKIP() << kNoDescriptorLimit;
#else
  CallbackServer server;
  auto events = std::make_shared<RecordingEmitter>();
  std::uint16_t port = 0;
  std::optional<Event> event;
  check_types_while_descriptors_are_free();
  {
    // Room for the listener and a client, none for the connection the listener accepts.
    const DescriptorsExhausted two_spare(2);
    port = start(server, events);
    Connected client = connect_loopback(port);
    ASSERT_TRUE(client.socket.is_open()) << net::os_error(client.error).text;
    // The event is read while the limit is still lowered, because the failed accept is reported
    // through the emitter rather than the start result.
    event = events->next();
  }
  ASSERT_TRUE(event.has_value()) << "no event within the timeout";
  EXPECT_EQ(event->name, "google-oauth-callback");
  // A failed accept is reported as a JSON string starting with "error:" followed by the OS error
  // text.
  EXPECT_EQ(event->payload, "\"error:Too many open files (os error 24)\"");
  expect_closed(port);
#endif
}

TEST(CallbackServer, RegistersAsyncCommandUsingContextEvents) {
  CommandTable table;
  // The server is registered as the asynchronous command "start_oauth_server".
  register_oauth_commands(table, std::make_shared<CallbackServer>());
  const CommandTable::Entry* entry = table.find("start_oauth_server");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->mode, CommandTable::Mode::kAsync);

  auto events = std::make_shared<RecordingEmitter>();
  // The emitter comes from the context given at call time, not from registration, so events reach
  // this recorder.
  const CommandResult result = entry->handler(CommandContext{events}, "{}");
  ASSERT_TRUE(result.ok) << result.value;
  const auto port =
      static_cast<std::uint16_t>(std::stoul(json::parse_string(result.value).value()));
  EXPECT_EQ(round_trip(port, "GET /via-table HTTP/1.1\r\n\r\n"), kReply);
  expect_callback(*events, port, "/via-table");
}

TEST(CallbackServer, DescribesOsErrors) {
#ifdef _WIN32
  const Error refused = net::os_error(testing::connection_refused());
  EXPECT_EQ(refused.code, 10061);
  EXPECT_TRUE(refused.text.ends_with(" (os error 10061)")) << refused.text;
  EXPECT_FALSE(refused.text.starts_with(" ")) << refused.text;
#else
  // On POSIX an `Error` pairs the errno value with its message and the suffix " (os error N)"; the
  // expected codes are those of Linux.
  EXPECT_EQ(net::os_error(EADDRINUSE), (Error{98, "Address already in use (os error 98)"}));
  EXPECT_EQ(net::os_error(ECONNREFUSED), (Error{111, "Connection refused (os error 111)"}));
#endif
}

}  // namespace
}  // namespace corvane::oauth
