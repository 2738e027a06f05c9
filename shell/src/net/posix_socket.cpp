#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "net/posix_descriptors.h"
#include "net/socket.h"

namespace corvane::net {

namespace {

int fd_of(const Socket& socket) {
  return static_cast<int>(socket.handle());
}

Error last_error() {
  return os_error(errno);
}

// strerror_r comes in two shapes: GNU returns the text, XSI fills the buffer
// and returns a status. Overloads pick whichever this C library declares.
[[maybe_unused]] const char* strerror_text(const char* text, const char*) {
  return text;
}
[[maybe_unused]] const char* strerror_text(int status, const char* buffer) {
  return status == 0 ? buffer : "Unknown error";
}

}  // namespace

Error os_error(int code) {
  std::array<char, 256> buffer{};
  std::string text = strerror_text(strerror_r(code, buffer.data(), buffer.size()), buffer.data());
  if (text.ends_with('\n')) {
    text.pop_back();
    if (text.ends_with('\r')) text.pop_back();
  }
  return {code, text + " (os error " + std::to_string(code) + ")"};
}

void Socket::close() noexcept {
  if (is_open()) ::close(static_cast<int>(release()));
}

Result<Socket> listen_loopback(int backlog) {
  // Close-on-exec so that programs the shell starts do not keep the port open.
  Socket listener{posix::open_socket(AF_INET, SOCK_STREAM)};
  if (!listener.is_open()) return last_error();

  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = 0;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd_of(listener), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd_of(listener), backlog) != 0) {
    return last_error();
  }
  return listener;
}

Result<std::uint16_t> local_port(const Socket& listener) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (::getsockname(fd_of(listener), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return last_error();
  }
  return ntohs(address.sin_port);
}

Result<bool> wait_readable(const Socket& socket, std::chrono::milliseconds timeout) {
  pollfd watched{fd_of(socket), POLLIN, 0};
  const int ready = ::poll(&watched, 1, static_cast<int>(timeout.count()));
  if (ready < 0) {
    if (errno == EINTR) return false;
    return last_error();
  }
  return ready > 0;
}

Result<Socket> accept_connection(const Socket& listener) {
  Socket connection{posix::accept_connection(fd_of(listener))};
  if (!connection.is_open()) return last_error();
  return connection;
}

Result<std::size_t> receive_once(const Socket& connection, std::span<char> buffer) {
  const ssize_t received = ::recv(fd_of(connection), buffer.data(), buffer.size(), 0);
  if (received < 0) return last_error();
  return static_cast<std::size_t>(received);
}

void send_all(const Socket& connection, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd_of(connection), bytes.data(), bytes.size(), posix::kSendFlags);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

}  // namespace corvane::net
