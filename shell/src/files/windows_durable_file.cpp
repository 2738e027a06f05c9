#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <climits>
#include <system_error>

#include "files/durable_file.h"

namespace corvane::files {

namespace {

Error crt_error(int code) {
  return {code, std::generic_category().message(code)};
}

Error win32_error(DWORD code) {
  return {static_cast<int>(code), std::system_category().message(static_cast<int>(code))};
}

// Closes a CRT descriptor once; a close that fails counts as a failed write.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::_close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  [[nodiscard]] int get() const { return fd_; }
  Result<void> close() {
    const int fd = fd_;
    fd_ = -1;
    if (::_close(fd) != 0) return crt_error(errno);
    return {};
  }

 private:
  int fd_;
};

}  // namespace

Result<void> write_new_file(const std::filesystem::path& file, std::string_view bytes) {
  Descriptor fd(::_wopen(file.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                         _S_IREAD | _S_IWRITE));
  if (fd.get() < 0) return crt_error(errno);
  while (!bytes.empty()) {
    const auto chunk = static_cast<unsigned>(bytes.size() < INT_MAX ? bytes.size() : INT_MAX);
    const int written = ::_write(fd.get(), bytes.data(), chunk);
    if (written < 0) return crt_error(errno);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  if (::_commit(fd.get()) != 0) return crt_error(errno);
  return fd.close();
}

Result<void> replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ==
      0) {
    return win32_error(GetLastError());
  }
  return {};
}

}  // namespace corvane::files
