#include "instance/single_instance.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <atomic>
#include <fstream>
#include <future>
#include <random>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane::instance {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Outcome = Claim::Outcome;

class TempFolder {
 public:
  // create_directory says false for a name that exists, so a folder of
  // another run is never taken.
  TempFolder() {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
      const fs::path candidate =
          fs::temp_directory_path() / ("corvane-instance-" + std::to_string(random()));
      if (fs::create_directory(candidate)) {
        root_ = candidate;
        return;
      }
    }
    throw std::runtime_error("no free name for a temporary folder");
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  [[nodiscard]] const fs::path& root() const { return root_; }

 private:
  fs::path root_;
};

// What a holder that was killed leaves behind: the lock file (the kernel has
// dropped its lock) and, on POSIX, a socket file that nobody listens on
// (a Windows pipe ends with its process).
void leave_crash_leftovers(const fs::path& profile) {
  fs::create_directories(profile);
  std::ofstream(profile / "instance.lock") << "";
#ifndef _WIN32
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = (profile / "instance.sock").string();
  ASSERT_LT(path.size(), sizeof address.sun_path);
  path.copy(address.sun_path, path.size());
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
  ASSERT_TRUE(fs::is_socket(profile / "instance.sock"));
#endif
}

struct FolderCase {
  const char* name;
  fs::path relative_profile;
  bool crash_leftovers;
};

TEST(ProfileLock, FirstHoldsLaterLaunchesHandOverUntilItReleases) {
  // sockaddr_un holds 108 bytes; the long folder is well past it.
  const std::vector<FolderCase> cases = {
      {"a folder that does not exist yet", "data/com.velmorin.corvane", false},
      {"a folder too deep for a socket address",
       fs::path(std::string(60, 'a')) / std::string(60, 'b'), false},
      {"leftovers of a holder that crashed", "crashed", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TempFolder temp;
    const fs::path profile = temp.root() / c.relative_profile;
    if (c.crash_leftovers) leave_crash_leftovers(profile);

    Result<Claim> first = claim_profile(profile, 2s);
    ASSERT_TRUE(first) << first.error().text;
    ASSERT_EQ(first->outcome, Outcome::kFirst);
    ASSERT_NE(first->lock, nullptr);
    std::atomic<int> presented{0};
    first->lock->serve([&presented] { ++presented; });

    for (int launch = 1; launch <= 2; ++launch) {
      const Result<Claim> later = claim_profile(profile, 5s);
      ASSERT_TRUE(later) << later.error().text;
      EXPECT_EQ(later->outcome, Outcome::kHandedOver);
      EXPECT_EQ(later->lock, nullptr);
      EXPECT_EQ(presented.load(), launch);
    }

    first->lock.reset();
    const Result<Claim> next = claim_profile(profile, 2s);
    ASSERT_TRUE(next) << next.error().text;
    EXPECT_EQ(next->outcome, Outcome::kFirst);
    EXPECT_EQ(presented.load(), 2);
  }
}

TEST(ProfileLock, LaterLaunchWaitsUntilTheHolderServes) {
  const TempFolder temp;
  Result<Claim> first = claim_profile(temp.root(), 2s);
  ASSERT_TRUE(first) << first.error().text;
  ASSERT_EQ(first->outcome, Outcome::kFirst);

  auto later = std::async(std::launch::async, [&] { return claim_profile(temp.root(), 10s); });
  ASSERT_EQ(later.wait_for(500ms), std::future_status::timeout);
  std::atomic<int> presented{0};
  first->lock->serve([&presented] { ++presented; });
  ASSERT_EQ(later.wait_for(5s), std::future_status::ready);
  const Result<Claim> handed_over = later.get();
  ASSERT_TRUE(handed_over) << handed_over.error().text;
  EXPECT_EQ(handed_over->outcome, Outcome::kHandedOver);
  EXPECT_EQ(presented.load(), 1);
}

TEST(ProfileLock, FailsWhenTheHolderNeverAnswersOrTheFolderCannotExist) {
  const TempFolder temp;
  const Result<Claim> first = claim_profile(temp.root() / "profile", 2s);
  ASSERT_TRUE(first) << first.error().text;
  ASSERT_EQ(first->outcome, Outcome::kFirst);

  const auto start = std::chrono::steady_clock::now();
  const Result<Claim> silent = claim_profile(temp.root() / "profile", 300ms);
  ASSERT_FALSE(silent);
  EXPECT_EQ(silent.error().text, "the program already running for this profile did not answer");
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);

  std::ofstream(temp.root() / "file") << "not a folder";
  const Result<Claim> impossible = claim_profile(temp.root() / "file" / "profile", 2s);
  ASSERT_FALSE(impossible);
  EXPECT_NE(impossible.error().text.find("cannot create the profile folder"), std::string::npos)
      << impossible.error().text;
  EXPECT_NE(impossible.error().code, 0);
}

TEST(ApplicationId, PlainForTheStandardProfileDistinctForOthers) {
  const fs::path standard = "/home/ada/.local/share/com.velmorin.corvane";
  EXPECT_EQ(application_id(standard, standard), "com.velmorin.corvane");
  EXPECT_EQ(application_id(standard.string() + "/", standard), "com.velmorin.corvane");

  const std::string first = application_id("/tmp/home-1/data/com.velmorin.corvane", standard);
  const std::string second = application_id("/tmp/home-2/data/com.velmorin.corvane", standard);
  // A valid bus name: dot-separated elements, none starting with a digit.
  const std::regex shape(R"(com\.velmorin\.corvane\.p[0-9a-f]{16})");
  EXPECT_TRUE(std::regex_match(first, shape)) << first;
  EXPECT_TRUE(std::regex_match(second, shape)) << second;
  EXPECT_NE(first, second);
  EXPECT_EQ(application_id("/tmp/home-1/data/com.velmorin.corvane/", standard), first);
}

}  // namespace
}  // namespace corvane::instance
