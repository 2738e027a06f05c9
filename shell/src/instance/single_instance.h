#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "result.h"

// One program per profile folder. The first launch for a profile holds the
// profile's lock for as long as it runs; a later launch for the same profile
// asks it to present its window and ends. Each platform supplies one backend
// file (posix_single_instance.cpp: a locked file and a Unix socket in the
// profile folder; windows_single_instance.cpp: a locked file and a named pipe).
namespace corvane::instance {

// Held by the first program for a profile; answers later launches while it lives.
class ProfileLock {
 public:
  virtual ~ProfileLock() = default;
  // From now on each later launch's request runs on_present, on a thread of
  // the lock's own, and is answered once it returns. Requests that arrived
  // before wait for this call. Call it once.
  virtual void serve(std::function<void()> on_present) = 0;
};

struct Claim {
  enum class Outcome {
    kFirst,       // this launch holds the profile: `lock` is set
    kHandedOver,  // another program holds it and has been told to present its window
  };
  Outcome outcome = Outcome::kHandedOver;
  std::unique_ptr<ProfileLock> lock;
};

// Takes the lock of the profile folder, creating the folder if need be; when
// another program holds it, asks that program to present its window and waits
// up to `answer_timeout` for its answer. Fails when neither happens.
Result<Claim> claim_profile(const std::filesystem::path& profile_dir,
                            std::chrono::milliseconds answer_timeout);

// The session-bus application id for a profile folder: the program's
// identifier for the standard folder, and for any other folder the identifier
// with a suffix taken from the path, so that programs of different profiles on
// one bus do not take each other for the running instance.
std::string application_id(const std::filesystem::path& profile_dir,
                           const std::filesystem::path& standard_profile_dir);

}  // namespace corvane::instance
