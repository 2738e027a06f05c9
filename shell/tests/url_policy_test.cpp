#include "url_policy.h"

#include <gtest/gtest.h>

#include <ostream>

namespace corvane {
namespace {

struct UrlCase {
  const char* url;
  bool allowed;
};

std::ostream& operator<<(std::ostream& out, const UrlCase& c) {
  return out << c.url;
}

class UrlPolicyTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(UrlPolicyTest, OnlyWebMailAndPhone) {
  EXPECT_EQ(is_openable_url(GetParam().url), GetParam().allowed) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Table, UrlPolicyTest,
    ::testing::Values(UrlCase{"https://example.com/", true},
                      UrlCase{"http://127.0.0.1:8080/x", true},
                      UrlCase{"HTTPS://EXAMPLE.COM", true},
                      UrlCase{"mailto:someone@example.com", true}, UrlCase{"tel:+15551234", true},
                      UrlCase{"file:///etc/passwd", false}, UrlCase{"javascript:alert(1)", false},
                      UrlCase{"corvane://localhost/", false}, UrlCase{"ftp://example.com", false},
                      UrlCase{"https:example.com", false}, UrlCase{"https://", false},
                      UrlCase{"", false}, UrlCase{" https://example.com", false},
                      UrlCase{"https://example.com/\nfile:///etc/passwd", false}));

}  // namespace
}  // namespace corvane
