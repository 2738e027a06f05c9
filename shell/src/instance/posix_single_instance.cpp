// The POSIX backend of the profile lock: flock on a file in the profile folder
// says who holds the profile (the kernel drops it when its holder dies, so a
// crash leaves nothing that blocks), and a Unix socket beside it carries a
// later launch's request to present the window.

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <string_view>
#include <thread>
#include <utility>

#include "instance/handover_protocol.h"
#include "instance/single_instance.h"
#include "net/posix_descriptors.h"
#include "net/socket.h"

namespace corvane::instance {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace handover;

constexpr std::string_view kSocketName = "instance.sock";
constexpr int kBacklog = 8;

Error os_error(std::string_view what) {
  const int code = errno;
  return {code, std::string(what) + ": " + net::os_error(code).text};
}

// Owns one file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) noexcept : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  [[nodiscard]] int get() const noexcept { return fd_; }
  [[nodiscard]] bool valid() const noexcept { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// The address of the socket file in the profile folder. A path too long for
// sockaddr_un goes through the folder's descriptor instead
// (/proc/self/fd/N/instance.sock), which stays open with the address.
class SocketAddress {
 public:
  static Result<SocketAddress> in_folder(const fs::path& folder) {
    SocketAddress address;
    address.address_.sun_family = AF_UNIX;
    std::string path = (folder / kSocketName).string();
    if (path.size() >= sizeof address.address_.sun_path) {
#ifdef __linux__
      address.folder_ = Fd{::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
      if (!address.folder_.valid()) {
        return os_error("cannot open the profile folder " + folder.string());
      }
      path =
          "/proc/self/fd/" + std::to_string(address.folder_.get()) + "/" + std::string(kSocketName);
#else
      return Error{ENAMETOOLONG, "the profile folder's path is too long for a socket address: " +
                                     folder.string()};
#endif
    }
    path.copy(address.address_.sun_path, path.size());
    address.length_ = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return address;
  }

  [[nodiscard]] const sockaddr* get() const {
    return reinterpret_cast<const sockaddr*>(&address_);
  }
  [[nodiscard]] socklen_t length() const {
    return length_;
  }

 private:
  SocketAddress() = default;
  sockaddr_un address_{};
  socklen_t length_ = 0;
  Fd folder_;
};

void set_timeouts(int fd, std::chrono::microseconds limit) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit);
  timeval value{};
  value.tv_sec = static_cast<time_t>(seconds.count());
  value.tv_usec = static_cast<suseconds_t>((limit - seconds).count());
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value);
}

bool send_text(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t sent = ::send(fd, text.data(), text.size(), net::posix::kSendFlags);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// Reads up to and including the first newline, within the socket's timeout.
std::string read_line(int fd) {
  std::string line;
  std::array<char, 64> buffer{};
  while (line.size() < buffer.size() && !line.ends_with('\n')) {
    const ssize_t got = ::recv(fd, buffer.data(), buffer.size() - line.size(), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    line.append(buffer.data(), static_cast<std::size_t>(got));
  }
  return line;
}

class PosixProfileLock final : public ProfileLock {
 public:
  PosixProfileLock(Fd lock_file, Fd listener, Fd wake_read, Fd wake_write, fs::path socket_file)
      : lock_file_(std::move(lock_file)),
        listener_(std::move(listener)),
        wake_read_(std::move(wake_read)),
        wake_write_(std::move(wake_write)),
        socket_file_(std::move(socket_file)) {}

  ~PosixProfileLock() override {
    if (server_.joinable()) {
      const char stop = 0;
      while (::write(wake_write_.get(), &stop, 1) < 0 && errno == EINTR) {
      }
      server_.join();
    }
    // Removed while the lock is still held, so it is never a newer holder's file.
    std::error_code ignored;
    fs::remove(socket_file_, ignored);
  }
  PosixProfileLock(const PosixProfileLock&) = delete;
  PosixProfileLock& operator=(const PosixProfileLock&) = delete;

  void serve(std::function<void()> on_present) override {
    if (server_.joinable()) return;
    server_ =
        std::thread([this, on_present = std::move(on_present)] { answer_requests(on_present); });
  }

 private:
  void answer_requests(const std::function<void()>& on_present) const {
    for (;;) {
      std::array<pollfd, 2> watched{{{listener_.get(), POLLIN, 0}, {wake_read_.get(), POLLIN, 0}}};
      if (::poll(watched.data(), watched.size(), -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (watched[1].revents != 0) return;
      const Fd peer{net::posix::accept_connection(listener_.get())};
      if (!peer.valid()) continue;
      set_timeouts(peer.get(), kRequestReadLimit);
      if (read_line(peer.get()) != kRequest) continue;
      on_present();
      send_text(peer.get(), kAnswer);
    }
  }

  Fd lock_file_;
  Fd listener_;
  Fd wake_read_;
  Fd wake_write_;
  fs::path socket_file_;
  std::thread server_;
};

// Binds the socket file afresh: one left by a holder that died is removed first.
Result<Claim> take_profile(Fd lock_file, const fs::path& folder, const SocketAddress& address) {
  const fs::path socket_file = folder / kSocketName;
  std::error_code ignored;
  fs::remove(socket_file, ignored);
  Fd listener{net::posix::open_socket(AF_UNIX, SOCK_STREAM)};
  if (!listener.valid()) return os_error("cannot open a socket");
  if (::bind(listener.get(), address.get(), address.length()) != 0) {
    return os_error("cannot create " + socket_file.string());
  }
  fs::permissions(socket_file, fs::perms::owner_read | fs::perms::owner_write, ignored);
  if (::listen(listener.get(), kBacklog) != 0) {
    return os_error("cannot listen on " + socket_file.string());
  }
  std::array<int, 2> wake{-1, -1};
  if (!net::posix::open_pipe(wake)) return os_error("cannot open a pipe");
  return Claim{Claim::Outcome::kFirst,
               std::make_unique<PosixProfileLock>(std::move(lock_file), std::move(listener),
                                                  Fd{wake[0]}, Fd{wake[1]}, socket_file)};
}

// True once the holder has answered that it presents its window.
bool ask_to_present(const SocketAddress& address, Clock::time_point deadline) {
  const Fd connection{net::posix::open_socket(AF_UNIX, SOCK_STREAM)};
  if (!connection.valid() || ::connect(connection.get(), address.get(), address.length()) != 0) {
    return false;
  }
  const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
  set_timeouts(connection.get(), std::max(left, std::chrono::microseconds(1000)));
  return send_text(connection.get(), kRequest) && read_line(connection.get()) == kAnswer;
}

}  // namespace

Result<Claim> claim_profile(const fs::path& profile_dir, std::chrono::milliseconds answer_timeout) {
  const auto deadline = Clock::now() + answer_timeout;
  std::error_code error;
  fs::create_directories(profile_dir, error);
  if (error) {
    return Error{error.value(), "cannot create the profile folder " + profile_dir.string() + ": " +
                                    error.message()};
  }
  const auto address = SocketAddress::in_folder(profile_dir);
  if (!address) return address.error();

  const fs::path lock_path = profile_dir / kLockName;
  Fd lock_file{::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)};
  if (!lock_file.valid()) return os_error("cannot open " + lock_path.string());

  // The holder may be starting (locked, not yet listening) or ending (listening
  // no more, still locked): try both sides until one of them gives way.
  for (;;) {
    if (::flock(lock_file.get(), LOCK_EX | LOCK_NB) == 0) {
      return take_profile(std::move(lock_file), profile_dir, *address);
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      return os_error("cannot lock " + lock_path.string());
    }
    if (ask_to_present(*address, deadline)) return Claim{Claim::Outcome::kHandedOver, nullptr};
    if (Clock::now() >= deadline) {
      return Error{0, "the program already running for this profile did not answer"};
    }
    std::this_thread::sleep_for(kRetryPause);
  }
}

}  // namespace corvane::instance
