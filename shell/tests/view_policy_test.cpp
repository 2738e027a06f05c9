#include "view_policy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

namespace corvane {
namespace {

struct LoadCase {
  ViewLoad load;
  const char* url;
  bool allowed;
};

std::ostream& operator<<(std::ostream& out, const LoadCase& c) {
  return out << static_cast<int>(c.load) << ' ' << c.url;
}

class ViewLoadTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(ViewLoadTest, ShowsTheInterfaceOnly) {
  EXPECT_EQ(may_load(GetParam().load, GetParam().url), GetParam().allowed);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ViewLoadTest,
    ::testing::Values(LoadCase{ViewLoad::kNavigation, "corvane://localhost/", true},
                      LoadCase{ViewLoad::kNavigation, "corvane://localhost/project/a%20b?x=1#top",
                               true},
                      LoadCase{ViewLoad::kMainFrameDocument, "corvane://localhost/settings", true},
                      // Other origins that look alike.
                      LoadCase{ViewLoad::kNavigation, "corvane://localhost", false},
                      LoadCase{ViewLoad::kNavigation, "corvane://localhost:8080/", false},
                      LoadCase{ViewLoad::kNavigation, "corvane://localhost.example/", false},
                      LoadCase{ViewLoad::kNavigation, "corvane://user@localhost/", false},
                      LoadCase{ViewLoad::kNavigation, "corvane://LOCALHOST/", false},
                      LoadCase{ViewLoad::kNavigation, "corvane:/localhost/", false},
                      // Anything that is not the interface, however harmless it looks.
                      LoadCase{ViewLoad::kNavigation, "http://127.0.0.1:9150/", false},
                      LoadCase{ViewLoad::kNavigation, "https://example.com/", false},
                      LoadCase{ViewLoad::kNavigation, "about:blank", false},
                      LoadCase{ViewLoad::kNavigation, "data:text/html,<p>hi</p>", false},
                      LoadCase{ViewLoad::kNavigation, "javascript:alert(1)", false},
                      LoadCase{ViewLoad::kNavigation, "file:///etc/passwd", false},
                      LoadCase{ViewLoad::kNavigation, "", false},
                      LoadCase{ViewLoad::kMainFrameDocument, "https://example.com/", false},
                      // No second window and no frames, not even of the interface.
                      LoadCase{ViewLoad::kNewWindow, "corvane://localhost/", false},
                      LoadCase{ViewLoad::kNewWindow, "https://example.com/", false},
                      LoadCase{ViewLoad::kSubframeDocument, "corvane://localhost/", false},
                      LoadCase{ViewLoad::kSubframeDocument, "https://example.com/", false}));

struct MessageCase {
  const char* name;
  const char* page;
  const char* message_key;
  const char* frame_key;
  bool accepted;
};

std::ostream& operator<<(std::ostream& out, const MessageCase& c) {
  return out << c.name;
}

class BridgeSenderTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(BridgeSenderTest, AnswersTheInterfacesMainFrameOnly) {
  const MessageCase& c = GetParam();
  EXPECT_EQ(bridge_accepts(c.page, c.message_key, c.frame_key), c.accepted) << c.name;
}

constexpr const char* kKey = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";

INSTANTIATE_TEST_SUITE_P(
    Table, BridgeSenderTest,
    ::testing::Values(
        MessageCase{"main frame glue", "corvane://localhost/project/x", kKey, kKey, true},
        MessageCase{"a frame without the key", "corvane://localhost/", "", kKey, false},
        MessageCase{"a guessed key", "corvane://localhost/", "0f1e2d3c4b5a69788796a5b4c3d2e1f1",
                    kKey, false},
        MessageCase{"part of the key", "corvane://localhost/", "0f1e2d3c4b5a6978", kKey, false},
        MessageCase{"no key made yet", "corvane://localhost/", "", "", false},
        MessageCase{"the right key on another page", "http://127.0.0.1:9150/", kKey, kKey, false},
        MessageCase{"no page", "", kKey, kKey, false}));

TEST(FrameKey, IsLongRandomHex) {
  const std::string first = make_frame_key();
  const std::string second = make_frame_key();
  EXPECT_EQ(first.size(), 32U);
  EXPECT_TRUE(std::all_of(first.begin(), first.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
  })) << first;
  EXPECT_NE(first, second);
}

}  // namespace
}  // namespace corvane
