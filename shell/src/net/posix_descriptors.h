#pragma once

// Portable forms of the Linux calls that open descriptors closed on exec and
// send without SIGPIPE. Linux and the BSDs do both in one call; elsewhere
// (macOS) a second call sets the flag, which leaves a short window in which
// a program started by another thread could inherit the descriptor.

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace corvane::net::posix {

namespace detail {

// Closes `fd` and returns -1 when the flag cannot be set.
inline int with_close_on_exec(int fd) {
  if (fd >= 0 && ::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Where send has no MSG_NOSIGNAL, the socket itself is told not to raise SIGPIPE.
inline int without_sigpipe([[maybe_unused]] int fd) {
#if !defined(MSG_NOSIGNAL) && defined(SO_NOSIGPIPE)
  const int on = 1;
  if (fd >= 0 && ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on) != 0) {
    ::close(fd);
    return -1;
  }
#endif
  return fd;
}

}  // namespace detail

// Flags for send: a peer that already left must not kill the program with SIGPIPE.
#ifdef MSG_NOSIGNAL
inline constexpr int kSendFlags = MSG_NOSIGNAL;
#else
inline constexpr int kSendFlags = 0;
#endif

inline int open_socket(int domain, int type) {
#ifdef SOCK_CLOEXEC
  return detail::without_sigpipe(::socket(domain, type | SOCK_CLOEXEC, 0));
#else
  return detail::without_sigpipe(detail::with_close_on_exec(::socket(domain, type, 0)));
#endif
}

inline int accept_connection(int listener) {
#ifdef SOCK_CLOEXEC
  return detail::without_sigpipe(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
#else
  return detail::without_sigpipe(detail::with_close_on_exec(::accept(listener, nullptr, nullptr)));
#endif
}

// Both ends closed on exec; false with errno set on failure.
inline bool open_pipe(std::array<int, 2>& ends) {
#if defined(__linux__) || defined(__FreeBSD__) || defined(__NetBSD__) || defined(__OpenBSD__)
  return ::pipe2(ends.data(), O_CLOEXEC) == 0;
#else
  if (::pipe(ends.data()) != 0) return false;
  if (::fcntl(ends[0], F_SETFD, FD_CLOEXEC) == 0 && ::fcntl(ends[1], F_SETFD, FD_CLOEXEC) == 0) {
    return true;
  }
  const int error = errno;
  ::close(ends[0]);
  ::close(ends[1]);
  errno = error;
  return false;
#endif
}

}  // namespace corvane::net::posix
