#include "oauth/callback_server.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <system_error>
#include <utility>

#include "json.h"
#include "net/socket.h"
#include "oauth/request_line.h"

namespace corvane::oauth {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBacklog = 128;
// Only this much of the request is read; the target sits in the first line.
constexpr std::size_t kReceiveLimit = 8192;
// How often a waiting listener looks whether a newer attempt replaced it.
constexpr std::chrono::milliseconds kStopCheck{50};

constexpr std::string_view kPage =
    "<html><body><script>window.close();</script>"
    "<p style=\"font-family:sans-serif;padding:40px;color:#333\">"
    "Sign-in successful! You can close this tab.</p></body></html>";
static_assert(kPage.size() == 163);

std::string reply() {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
         std::to_string(kPage.size()) + "\r\nConnection: close\r\n\r\n" + std::string(kPage);
}

void emit_callback(EventEmitter& events, std::string_view payload) {
  events.emit(kCallbackEvent, json::quote(payload));
}

// Waits until `socket` is readable, `limit` has passed (false) or a stop is
// requested (false; the caller tells the two apart by the token).
Result<bool> readable_within(const net::Socket& socket, std::chrono::milliseconds limit,
                             const std::stop_token& stop) {
  const auto deadline = Clock::now() + limit;
  while (!stop.stop_requested()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    auto ready = net::wait_readable(socket, std::min(left, kStopCheck));
    if (!ready.ok() || *ready) return ready;
  }
  return false;
}

// Runs on the attempt's thread; the listener closes when this returns.
void answer_one_request(const std::stop_token& stop, const net::Socket& listener,
                        std::uint16_t port, EventEmitter& events, ListenerLimits limits) {
  const auto incoming = readable_within(listener, limits.lifetime, stop);
  if (stop.stop_requested()) return;
  if (incoming.ok() && !*incoming) return;  // the attempt's time is over

  auto accepted =
      incoming.ok() ? net::accept_connection(listener) : Result<net::Socket>{incoming.error()};
  if (!accepted.ok()) {
    emit_callback(events, "error:" + accepted.error().text);
    return;
  }
  const net::Socket& connection = *accepted;

  const auto request = readable_within(connection, limits.request_wait, stop);
  if (stop.stop_requested()) return;
  std::array<char, kReceiveLimit> buffer{};
  std::size_t received = 0;
  if (request.ok() && *request) {
    // A failed receive is answered like an empty request: the browser still
    // gets its page, and the interface sees a callback without parameters.
    received = net::receive_once(connection, buffer).value_or(0);
    net::send_all(connection, reply());
  }
  // A silent connection is closed unanswered and reported the same way.
  const std::string target = request_target(std::string_view(buffer.data(), received));
  emit_callback(events, "http://127.0.0.1:" + std::to_string(port) + target);
}

}  // namespace

CallbackServer::~CallbackServer() {
  const std::lock_guard lock(mutex_);
  attempt_ = {};  // requests the stop and joins
}

CommandResult CallbackServer::start(std::shared_ptr<EventEmitter> events) {
  const std::lock_guard lock(mutex_);
  attempt_ = {};

  auto listening = net::listen_loopback(kBacklog);
  if (!listening.ok()) {
    return CommandResult::failure("Failed to bind TCP listener: " + listening.error().text);
  }
  const auto port = net::local_port(*listening);
  if (!port.ok()) {
    return CommandResult::failure("Failed to get port: " + port.error().text);
  }
  try {
    // If the thread cannot start, its arguments (and so the listener) are destroyed here.
    attempt_ = std::jthread(
        [limits = limits_](const std::stop_token& stop, const net::Socket& listener,
                           std::uint16_t listening_port,
                           const std::shared_ptr<EventEmitter>& emitter) {
          answer_one_request(stop, listener, listening_port, *emitter, limits);
        },
        std::move(*listening), *port, std::move(events));
  } catch (const std::system_error& e) {
    return CommandResult::failure("Failed to start listener thread: " +
                                  net::os_error(e.code().value()).text);
  }
  return CommandResult::success(json::quote(std::to_string(*port)));
}

void register_oauth_commands(CommandTable& table, std::shared_ptr<CallbackServer> server) {
  table.add("start_oauth_server", CommandTable::Mode::kAsync,
            [server = std::move(server)](const CommandContext& context, std::string_view) {
              return server->start(context.events);
            });
}

}  // namespace corvane::oauth
