// Sends arbitrary bytes to a real listener from start_oauth_server and checks
// the reply and the event against the parser's answer for what it can read.
// Run it with -timeout=0: libFuzzer's SIGALRM (installed without SA_RESTART)
// would interrupt the blocking accept and receive, which the listener treats
// as failures by design. Every wait here has its own 5 s bound instead.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "json.h"
#include "net/socket.h"
#include "oauth/callback_server.h"
#include "oauth/request_line.h"

namespace {

using namespace std::chrono_literals;

constexpr std::size_t kReceiveLimit = 8192;

constexpr std::string_view kReply =
    "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 163\r\n"
    "Connection: close\r\n\r\n"
    "<html><body><script>window.close();</script>"
    "<p style=\"font-family:sans-serif;padding:40px;color:#333\">"
    "Sign-in successful! You can close this tab.</p></body></html>";

void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "callback_path_fuzz: %s\n", what);
  std::abort();
}

// Keeps the one event a listener sends.
class OneEvent : public corvane::EventEmitter {
 public:
  void emit(std::string_view name, std::string json_payload) override {
    {
      std::lock_guard lock(mutex_);
      name_ = name;
      payload_ = std::move(json_payload);
    }
    arrived_.notify_all();
  }

  std::optional<std::string> wait() {
    std::unique_lock lock(mutex_);
    if (!arrived_.wait_for(lock, 5s, [&] { return payload_.has_value(); })) return std::nullopt;
    require(name_ == corvane::oauth::kCallbackEvent, "wrong event name");
    return payload_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::string name_;
  std::optional<std::string> payload_;
};

int fd_of(const corvane::net::Socket& socket) {
  return static_cast<int>(socket.handle());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto events = std::make_shared<OneEvent>();
  // Destroyed first on return, joining the listener's thread: one input's
  // thread stays out of the next input, and out of libFuzzer's leak check.
  corvane::oauth::CallbackServer server;
  const corvane::CommandResult started = server.start(events);
  require(started.ok, "starting the listener failed");
  const std::string port = corvane::json::parse_string(started.value).value_or("");
  require(!port.empty(), "port is not a JSON string");

  std::string reply;
  {
    corvane::net::Socket client{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    require(client.is_open(), "client socket");
    const timeval timeout{5, 0};
    ::setsockopt(fd_of(client), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<std::uint16_t>(std::stoul(port)));
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    require(::connect(fd_of(client), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0,
            "connect");
    // One send, so the listener's single receive finds all of it.
    require(::send(fd_of(client), input.data(), input.size(), MSG_NOSIGNAL) ==
                static_cast<ssize_t>(input.size()),
            "send");
    ::shutdown(fd_of(client), SHUT_WR);
    std::array<char, 4096> chunk{};
    for (ssize_t n; (n = ::recv(fd_of(client), chunk.data(), chunk.size(), 0)) > 0;) {
      reply.append(chunk.data(), static_cast<std::size_t>(n));
    }
  }

  const std::optional<std::string> payload = events->wait();
  require(payload.has_value(), "no event within 5 s");
  const std::string expected = corvane::json::quote(
      "http://127.0.0.1:" + port + corvane::oauth::request_target(input.substr(0, kReceiveLimit)));
  require(*payload == expected, "payload differs from the parsed target");
  // Closing with request bytes unread may reset the connection, so the reply
  // is only sure to arrive whole when everything sent was read.
  if (input.size() <= kReceiveLimit) require(reply == kReply, "reply differs");

  return 0;
}
