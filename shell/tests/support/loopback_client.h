#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "net/socket.h"

// The client side of loopback tests, for POSIX sockets and Winsock alike.
namespace corvane::testing {

// The OS's error number for a refused connection (ECONNREFUSED or WSAECONNREFUSED).
int connection_refused();

struct Connected {
  net::Socket socket;  // open only when the connection was made
  int error = 0;       // the OS's error number otherwise
};

// Connects to an IPv4 address given as text; receives give up after 5 s.
Connected connect_to(const std::string& ipv4, std::uint16_t port);

// Sends all of `bytes`, then ends the sending side so the peer sees the end.
// False when the OS took fewer bytes.
bool send_and_finish(const net::Socket& socket, std::string_view bytes);

// Everything until the peer closes, fails or the receive timeout passes.
std::string read_to_end(const net::Socket& socket);

// This machine's IPv4 addresses outside 127.0.0.0/8, as text.
std::vector<std::string> non_loopback_ipv4_addresses();

}  // namespace corvane::testing
