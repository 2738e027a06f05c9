// The Winsock backend of net/socket.h.

// Winsock's headers must come before windows.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <climits>
#include <string>

#include "net/socket.h"

namespace corvane::net {

namespace {

SOCKET socket_of(const Socket& socket) {
  return static_cast<SOCKET>(socket.handle());
}

NativeHandle handle_of(SOCKET socket) {
  return static_cast<NativeHandle>(socket);
}

Error last_error() {
  return os_error(::WSAGetLastError());
}

// Winsock needs WSAStartup before its first call in the process. The session
// is started once, on first use, and ended when the program ends.
class WinsockSession {
 public:
  WinsockSession() {
    WSADATA data{};
    status_ = ::WSAStartup(MAKEWORD(2, 2), &data);
  }
  ~WinsockSession() {
    if (status_ == 0) ::WSACleanup();
  }
  WinsockSession(const WinsockSession&) = delete;
  WinsockSession& operator=(const WinsockSession&) = delete;

  [[nodiscard]] int status() const { return status_; }

 private:
  int status_ = 0;
};

// 0, or the error that kept Winsock from starting.
int start_winsock() {
  static const WinsockSession session;
  return session.status();
}

// Sockets are not inherited by programs the shell starts, so that they do not
// keep the port open (what close-on-exec does on POSIX).
bool keep_from_children(SOCKET socket) {
  return ::SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0) != 0;
}

int chunk_length(std::size_t size) {
  return size > INT_MAX ? INT_MAX : static_cast<int>(size);
}

}  // namespace

Error os_error(int code) {
  std::string text;
  char* message = nullptr;
  const DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
      reinterpret_cast<char*>(&message), 0, nullptr);
  if (length > 0 && message != nullptr) {
    text.assign(message, length);
    ::LocalFree(message);
  }
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  if (text.empty()) text = "Unknown error";
  return {code, text + " (os error " + std::to_string(code) + ")"};
}

void Socket::close() noexcept {
  if (is_open()) ::closesocket(static_cast<SOCKET>(release()));
}

Result<Socket> listen_loopback(int backlog) {
  if (const int status = start_winsock(); status != 0) return os_error(status);
  Socket listener{handle_of(::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                         WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT))};
  if (!listener.is_open()) return last_error();

  // Without this, another program could bind the same port and take the redirect.
  const BOOL exclusive = TRUE;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = 0;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::setsockopt(socket_of(listener), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                   reinterpret_cast<const char*>(&exclusive), sizeof exclusive) != 0 ||
      ::bind(socket_of(listener), reinterpret_cast<const sockaddr*>(&address), sizeof address) !=
          0 ||
      ::listen(socket_of(listener), backlog) != 0) {
    return last_error();
  }
  return listener;
}

Result<std::uint16_t> local_port(const Socket& listener) {
  sockaddr_in address{};
  int length = sizeof address;
  if (::getsockname(socket_of(listener), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return last_error();
  }
  return ntohs(address.sin_port);
}

Result<bool> wait_readable(const Socket& socket, std::chrono::milliseconds timeout) {
  WSAPOLLFD watched{socket_of(socket), POLLRDNORM, 0};
  const int ready = ::WSAPoll(&watched, 1, static_cast<INT>(timeout.count()));
  if (ready == SOCKET_ERROR) {
    if (::WSAGetLastError() == WSAEINTR) return false;
    return last_error();
  }
  return ready > 0;
}

Result<Socket> accept_connection(const Socket& listener) {
  Socket connection{handle_of(::accept(socket_of(listener), nullptr, nullptr))};
  if (!connection.is_open()) return last_error();
  if (!keep_from_children(socket_of(connection)))
    return os_error(static_cast<int>(::GetLastError()));
  return connection;
}

Result<std::size_t> receive_once(const Socket& connection, std::span<char> buffer) {
  const int received = ::recv(socket_of(connection), buffer.data(), chunk_length(buffer.size()), 0);
  if (received == SOCKET_ERROR) return last_error();
  return static_cast<std::size_t>(received);
}

void send_all(const Socket& connection, std::string_view bytes) {
  // Windows raises no signal for a peer that left; send just fails.
  while (!bytes.empty()) {
    const int sent = ::send(socket_of(connection), bytes.data(), chunk_length(bytes.size()), 0);
    if (sent == SOCKET_ERROR && ::WSAGetLastError() == WSAEINTR) continue;
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

}  // namespace corvane::net
