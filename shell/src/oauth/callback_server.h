#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "command_table.h"
#include "events.h"

// The loopback listener that catches the browser's redirect after Google
// sign-in. The interface opens the sign-in page with redirect_uri
// http://127.0.0.1:<port>, and learns the full callback URL from an event.
namespace corvane::oauth {

inline constexpr std::string_view kCallbackEvent = "google-oauth-callback";

struct ListenerLimits {
  // A connection that sends nothing for this long is closed and reported
  // like a redirect without parameters, so no local process can hold the
  // attempt hostage.
  std::chrono::milliseconds request_wait = std::chrono::seconds(10);
  // After this, nobody waits for the browser any more: the interface gives
  // up at the same time and tells the person itself, so closing is silent.
  std::chrono::milliseconds lifetime = std::chrono::minutes(5);
};

// The listener of the current sign-in attempt. There is at most one: each
// start closes the previous attempt's listener, without an event, and waits
// for its thread. Destroying the server does the same.
class CallbackServer {
 public:
  explicit CallbackServer(ListenerLimits limits = {}) : limits_(limits) {}
  ~CallbackServer();
  CallbackServer(const CallbackServer&) = delete;
  CallbackServer& operator=(const CallbackServer&) = delete;

  // Opens a one-shot listener on 127.0.0.1 and returns its port as a JSON
  // string. Its thread answers the first connection with a page that closes
  // itself, emits kCallbackEvent with "http://127.0.0.1:<port><target>" (or
  // "error:<description>" when accepting fails), then closes the port.
  // `events` must not be null: the thread has no one else to tell.
  CommandResult start(std::shared_ptr<EventEmitter> events);

 private:
  ListenerLimits limits_;
  std::mutex mutex_;
  std::jthread attempt_;
};

// Adds "start_oauth_server" (no arguments), served by `server`, to the table.
void register_oauth_commands(CommandTable& table, std::shared_ptr<CallbackServer> server);

}  // namespace corvane::oauth
