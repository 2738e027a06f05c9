#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "instance/single_instance.h"

namespace corvane::instance {
namespace {

namespace fs = std::filesystem;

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
