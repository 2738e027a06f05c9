// The Windows backend of the profile lock: LockFileEx on a file in the
// profile folder says who holds the profile (Windows drops the lock when its
// holder dies, so a crash leaves nothing that blocks), and a named pipe whose
// name comes from the folder's path carries a later launch's request to
// present the window.

#include <windows.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <thread>
#include <utility>

#include "instance/handover_protocol.h"
#include "instance/single_instance.h"
#include "net/socket.h"

namespace corvane::instance {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace handover;

constexpr DWORD kPipeBuffer = 64;

Error win_error(std::string_view what) {
  const auto code = static_cast<int>(::GetLastError());
  return {code, std::string(what) + ": " + net::os_error(code).text};
}

// Owns one kernel handle.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) noexcept
      : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  ~Handle() {
    if (handle_ != nullptr) ::CloseHandle(handle_);
  }
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      if (handle_ != nullptr) ::CloseHandle(handle_);
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  [[nodiscard]] HANDLE get() const noexcept { return handle_; }
  [[nodiscard]] bool valid() const noexcept { return handle_ != nullptr; }

 private:
  HANDLE handle_ = nullptr;
};

Handle new_event() {
  return Handle{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
}

DWORD milliseconds_until(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<DWORD>(std::max<std::chrono::milliseconds::rep>(left.count(), 1));
}

// Ends an overlapped operation that `started` began: waits for it until the
// deadline, else cancels it. True with `transferred` set when it succeeded.
bool finish(HANDLE file, OVERLAPPED& operation, BOOL started, Clock::time_point deadline,
            DWORD& transferred) {
  if (started == FALSE && ::GetLastError() != ERROR_IO_PENDING) return false;
  if (::WaitForSingleObject(operation.hEvent, milliseconds_until(deadline)) != WAIT_OBJECT_0) {
    ::CancelIoEx(file, &operation);
    ::GetOverlappedResult(file, &operation, &transferred, TRUE);
    return false;
  }
  return ::GetOverlappedResult(file, &operation, &transferred, FALSE) != FALSE;
}

bool write_text(HANDLE pipe, HANDLE event, std::string_view text, Clock::time_point deadline) {
  while (!text.empty()) {
    OVERLAPPED operation{};
    operation.hEvent = event;
    DWORD sent = 0;
    const BOOL started =
        ::WriteFile(pipe, text.data(), static_cast<DWORD>(text.size()), nullptr, &operation);
    if (!finish(pipe, operation, started, deadline, sent) || sent == 0) return false;
    text.remove_prefix(sent);
  }
  return true;
}

// Reads up to and including the first newline, until the deadline.
std::string read_line(HANDLE pipe, HANDLE event, Clock::time_point deadline) {
  std::string line;
  std::array<char, 64> buffer{};
  while (line.size() < buffer.size() && !line.ends_with('\n')) {
    OVERLAPPED operation{};
    operation.hEvent = event;
    DWORD got = 0;
    const BOOL started = ::ReadFile(
        pipe, buffer.data(), static_cast<DWORD>(buffer.size() - line.size()), nullptr, &operation);
    if (!finish(pipe, operation, started, deadline, got) || got == 0) break;
    line.append(buffer.data(), got);
  }
  return line;
}

// The pipe's name: the program's identifier with a suffix taken from the
// folder's path (application_id's, against a standard folder no path equals).
std::wstring pipe_name(const fs::path& profile_dir) {
  std::error_code ignored;
  fs::path folder = fs::weakly_canonical(profile_dir, ignored);
  if (folder.empty()) folder = fs::absolute(profile_dir, ignored);
  const std::string id = application_id(folder, fs::path());
  return L"\\\\.\\pipe\\" + std::wstring(id.begin(), id.end());
}

class WindowsProfileLock final : public ProfileLock {
 public:
  WindowsProfileLock(Handle lock_file, Handle pipe, Handle stop)
      : lock_file_(std::move(lock_file)), pipe_(std::move(pipe)), stop_(std::move(stop)) {}

  ~WindowsProfileLock() override {
    if (server_.joinable()) {
      ::SetEvent(stop_.get());
      server_.join();
    }
  }
  WindowsProfileLock(const WindowsProfileLock&) = delete;
  WindowsProfileLock& operator=(const WindowsProfileLock&) = delete;

  void serve(std::function<void()> on_present) override {
    if (server_.joinable()) return;
    server_ =
        std::thread([this, on_present = std::move(on_present)] { answer_requests(on_present); });
  }

 private:
  // One pipe instance, taken by one later launch at a time; others retry.
  void answer_requests(const std::function<void()>& on_present) const {
    const Handle connected = new_event();
    const Handle io = new_event();
    if (!connected.valid() || !io.valid()) return;
    for (;;) {
      OVERLAPPED operation{};
      operation.hEvent = connected.get();
      ::ResetEvent(connected.get());
      if (::ConnectNamedPipe(pipe_.get(), &operation) == FALSE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_IO_PENDING) {
          const std::array<HANDLE, 2> events{connected.get(), stop_.get()};
          if (::WaitForMultipleObjects(2, events.data(), FALSE, INFINITE) != WAIT_OBJECT_0) {
            DWORD ignored = 0;
            ::CancelIoEx(pipe_.get(), &operation);
            ::GetOverlappedResult(pipe_.get(), &operation, &ignored, TRUE);
            return;
          }
        } else if (error != ERROR_PIPE_CONNECTED && error != ERROR_NO_DATA) {
          return;
        }
      }
      if (::WaitForSingleObject(stop_.get(), 0) == WAIT_OBJECT_0) return;
      answer(on_present, io.get());
      ::DisconnectNamedPipe(pipe_.get());
    }
  }

  void answer(const std::function<void()>& on_present, HANDLE io) const {
    if (read_line(pipe_.get(), io, Clock::now() + kRequestReadLimit) != kRequest) return;
    on_present();
    if (!write_text(pipe_.get(), io, kAnswer, Clock::now() + kRequestReadLimit)) return;
    // Disconnecting drops what the peer has not read yet: wait until it closes its end.
    read_line(pipe_.get(), io, Clock::now() + kRequestReadLimit);
  }

  Handle lock_file_;
  Handle pipe_;
  Handle stop_;
  std::thread server_;
};

Result<Claim> take_profile(Handle lock_file, const std::wstring& name) {
  // The first instance of the name: a pipe some other program already made
  // under it cannot take our requests.
  Handle pipe{::CreateNamedPipeW(
      name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, kPipeBuffer,
      kPipeBuffer, 0, nullptr)};
  if (!pipe.valid()) return win_error("cannot create the pipe for later launches");
  Handle stop = new_event();
  if (!stop.valid()) return win_error("cannot create an event");
  return Claim{Claim::Outcome::kFirst, std::make_unique<WindowsProfileLock>(
                                           std::move(lock_file), std::move(pipe), std::move(stop))};
}

// True once the holder has answered that it presents its window.
bool ask_to_present(const std::wstring& name, Clock::time_point deadline) {
  const Handle pipe{::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr)};
  const Handle io = new_event();
  if (!pipe.valid() || !io.valid()) return false;
  return write_text(pipe.get(), io.get(), kRequest, deadline) &&
         read_line(pipe.get(), io.get(), deadline) == kAnswer;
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
  const std::wstring name = pipe_name(profile_dir);
  const fs::path lock_path = profile_dir / kLockName;
  Handle lock_file{::CreateFileW(lock_path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (!lock_file.valid()) return win_error("cannot open " + lock_path.string());

  // The holder may be starting (locked, no pipe yet) or ending (no pipe any
  // more, still locked): try both sides until one of them gives way.
  for (;;) {
    OVERLAPPED first_byte{};
    if (::LockFileEx(lock_file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                     &first_byte) != FALSE) {
      return take_profile(std::move(lock_file), name);
    }
    if (::GetLastError() != ERROR_LOCK_VIOLATION) {
      return win_error("cannot lock " + lock_path.string());
    }
    if (ask_to_present(name, deadline)) return Claim{Claim::Outcome::kHandedOver, nullptr};
    if (Clock::now() >= deadline) {
      return Error{0, "the program already running for this profile did not answer"};
    }
    std::this_thread::sleep_for(kRetryPause);
  }
}

}  // namespace corvane::instance
