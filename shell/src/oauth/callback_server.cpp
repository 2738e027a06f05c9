#include "oauth/callback_server.h"

#include <array>
#include <cstdint>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "json.h"
#include "net/socket.h"
#include "oauth/request_line.h"

namespace corvane::oauth {

namespace {

constexpr int kBacklog = 128;
// Only this much of the request is read; the target sits in the first line.
constexpr std::size_t kReceiveLimit = 8192;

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

// Runs on the listener's own thread; the listener closes when this returns.
void answer_one_request(net::Socket listener, std::uint16_t port,
                        std::shared_ptr<EventEmitter> events) {
  auto accepted = net::accept_connection(listener);
  if (!accepted.ok()) {
    emit_callback(*events, "error:" + net::describe(accepted.error));
    return;
  }
  const net::Socket& connection = *accepted.value;

  std::array<char, kReceiveLimit> buffer{};
  // A failed receive is answered like an empty request: the browser still
  // gets its page, and the interface sees a callback without parameters.
  const std::size_t received = net::receive_once(connection, buffer).value.value_or(0);
  const std::string target = request_target(std::string_view(buffer.data(), received));

  net::send_all(connection, reply());
  emit_callback(*events, "http://127.0.0.1:" + std::to_string(port) + target);
}

}  // namespace

CommandResult start_oauth_server(std::shared_ptr<EventEmitter> events) {
  auto listening = net::listen_loopback(kBacklog);
  if (!listening.ok()) {
    return CommandResult::failure("Failed to bind TCP listener: " + net::describe(listening.error));
  }
  const auto port = net::local_port(*listening.value);
  if (!port.ok()) {
    return CommandResult::failure("Failed to get port: " + net::describe(port.error));
  }
  try {
    // If the thread cannot start, its arguments (and so the listener) are destroyed here.
    std::thread(answer_one_request, std::move(*listening.value), *port.value, std::move(events))
        .detach();
  } catch (const std::system_error& e) {
    return CommandResult::failure("Failed to start listener thread: " +
                                  net::describe(net::OsError{e.code().value()}));
  }
  return CommandResult::success(json::quote(std::to_string(*port.value)));
}

void register_oauth_commands(CommandTable& table) {
  table.add("start_oauth_server", CommandTable::Mode::kAsync,
            [](const CommandContext& context, std::string_view) {
              return start_oauth_server(context.events);
            });
}

}  // namespace corvane::oauth
