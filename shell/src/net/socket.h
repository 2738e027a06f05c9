#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "result.h"

// The few TCP operations the shell needs, behind an interface of our own so
// that each platform supplies one backend file (posix_socket.cpp,
// winsock_socket.cpp). Failures carry the OS's error number as Error::code.
namespace corvane::net {

// Wide enough for a POSIX descriptor and for a Winsock SOCKET, whose invalid
// value is also all ones.
using NativeHandle = std::intptr_t;
inline constexpr NativeHandle kInvalidHandle = -1;

// The OS's text for an error number of its socket calls, then
// " (os error N)", e.g. "Address already in use (os error 98)".
Error os_error(int code);

// Owns one OS socket handle and closes it exactly once.
class Socket {
 public:
  Socket() = default;
  explicit Socket(NativeHandle handle) noexcept : handle_(handle) {}
  ~Socket() { close(); }

  Socket(Socket&& other) noexcept : handle_(other.release()) {}
  Socket& operator=(Socket&& other) noexcept {
    if (this != &other) {
      close();
      handle_ = other.release();
    }
    return *this;
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  [[nodiscard]] NativeHandle handle() const noexcept { return handle_; }
  [[nodiscard]] bool is_open() const noexcept { return handle_ != kInvalidHandle; }

  // Safe to call more than once; errors from the OS are of no use here.
  void close() noexcept;

 private:
  NativeHandle release() noexcept {
    const NativeHandle handle = handle_;
    handle_ = kInvalidHandle;
    return handle;
  }

  NativeHandle handle_ = kInvalidHandle;
};

// A TCP listener on 127.0.0.1 only, on a port the OS picks.
Result<Socket> listen_loopback(int backlog);

// The port a listener is bound to.
Result<std::uint16_t> local_port(const Socket& listener);

// Whether the socket has something to read (a connection for a listener,
// bytes or the peer's end for a connection) within `timeout`. An interrupted
// wait counts as nothing yet.
Result<bool> wait_readable(const Socket& socket, std::chrono::milliseconds timeout);

// Takes the next connection; waits for one if none is pending.
Result<Socket> accept_connection(const Socket& listener);

// One receive call into the buffer; returns how many bytes arrived.
Result<std::size_t> receive_once(const Socket& connection, std::span<char> buffer);

// Sends all bytes, carrying on after partial sends and interruptions. Any
// other failure, or a send that moves no bytes, ends it quietly: the caller
// has nothing better to do with a peer that went away.
void send_all(const Socket& connection, std::string_view bytes);

}  // namespace corvane::net
