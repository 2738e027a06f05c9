#include "support/loopback_client.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <array>
#include <climits>
#include <memory>

namespace corvane::testing {

namespace {

#ifdef _WIN32
using Length = int;

// A test may connect before the code under test has started Winsock.
void start_sockets() {
  struct Session {
    Session() {
      WSADATA data{};
      ::WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~Session() { ::WSACleanup(); }
  };
  static const Session session;
}

int last_error() {
  return ::WSAGetLastError();
}

SOCKET native(const net::Socket& socket) {
  return static_cast<SOCKET>(socket.handle());
}

void set_receive_timeout(const net::Socket& socket) {
  const DWORD milliseconds = 5000;
  ::setsockopt(native(socket), SOL_SOCKET, SO_RCVTIMEO,
               reinterpret_cast<const char*>(&milliseconds), sizeof milliseconds);
}

constexpr int kSendFlags = 0;
constexpr int kShutdownSend = SD_SEND;
#else
using Length = std::size_t;

void start_sockets() {}

int last_error() {
  return errno;
}

int native(const net::Socket& socket) {
  return static_cast<int>(socket.handle());
}

void set_receive_timeout(const net::Socket& socket) {
  const timeval timeout{5, 0};
  ::setsockopt(native(socket), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

#ifdef MSG_NOSIGNAL
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0;
#endif
constexpr int kShutdownSend = SHUT_WR;
#endif

Length length_of(std::size_t size) {
  return static_cast<Length>(size > INT_MAX ? INT_MAX : size);
}

bool is_loopback(const in_addr& address) {
  return (ntohl(address.s_addr) >> 24) == 127;
}

std::string text_of(const in_addr& address) {
  std::array<char, INET_ADDRSTRLEN> text{};
  ::inet_ntop(AF_INET, &address, text.data(), text.size());
  return text.data();
}

}  // namespace

int connection_refused() {
#ifdef _WIN32
  return WSAECONNREFUSED;
#else
  return ECONNREFUSED;
#endif
}

Connected connect_to(const std::string& ipv4, std::uint16_t port) {
  start_sockets();
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port);
  if (::inet_pton(AF_INET, ipv4.c_str(), &peer.sin_addr) != 1) return {{}, -1};
  net::Socket socket{static_cast<net::NativeHandle>(::socket(AF_INET, SOCK_STREAM, 0))};
  if (!socket.is_open()) return {{}, last_error()};
  set_receive_timeout(socket);
  if (::connect(native(socket), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
    return {{}, last_error()};
  }
  return {std::move(socket), 0};
}

bool send_and_finish(const net::Socket& socket, std::string_view bytes) {
  const auto sent = ::send(native(socket), bytes.data(), length_of(bytes.size()), kSendFlags);
  ::shutdown(native(socket), kShutdownSend);
  return sent >= 0 && static_cast<std::size_t>(sent) == bytes.size();
}

std::string read_to_end(const net::Socket& socket) {
  std::string received;
  std::array<char, 4096> chunk{};
  for (;;) {
    const auto n = ::recv(native(socket), chunk.data(), length_of(chunk.size()), 0);
    if (n <= 0) return received;
    received.append(chunk.data(), static_cast<std::size_t>(n));
  }
}

std::vector<std::string> non_loopback_ipv4_addresses() {
  std::vector<std::string> found;
#ifdef _WIN32
  // Winsock has no getifaddrs; the host name resolves to the interface addresses.
  start_sockets();
  std::array<char, 256> host{};
  if (::gethostname(host.data(), static_cast<int>(host.size())) != 0) return found;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* list = nullptr;
  if (::getaddrinfo(host.data(), nullptr, &hints, &list) != 0) return found;
  const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(list, &::freeaddrinfo);
  for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
    const in_addr address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr;
    if (!is_loopback(address)) found.push_back(text_of(address));
  }
#else
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return found;
  const std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> owner(list, &::freeifaddrs);
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    const in_addr address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
    if (!is_loopback(address)) found.push_back(text_of(address));
  }
#endif
  return found;
}

}  // namespace corvane::testing
