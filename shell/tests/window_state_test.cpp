#include "window_state.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {
namespace {

WindowState state(int width, int height, std::optional<WindowPosition> position = std::nullopt,
                  bool maximized = false) {
  return WindowState{width, height, position, maximized};
}

struct ParseCase {
  const char* name;
  std::string_view text;
  std::optional<WindowState> expected;
};

const WindowState kFull = state(1024, 700, WindowPosition{40, -20}, true);

const ParseCase kParseCases[] = {
    {"good file", "width=1024\nheight=700\nx=40\ny=-20\nmaximized=true\n", kFull},
    {"windows line ends and unknown keys",
     "width=1024\r\nheight=700\r\nx=40\r\ny=-20\r\nzoom=2\r\nmaximized=true", kFull},
    {"empty file", "", std::nullopt},
    {"binary junk", std::string_view("\x00\xff\xfe=\n==\x01", 8), std::nullopt},
    {"no height", "width=1024\nx=1\ny=2\n", std::nullopt},
    {"size not a number", "width=big\nheight=700\n", std::nullopt},
    {"size with trailing text", "width=1024px\nheight=700\n", std::nullopt},
    {"zero size", "width=0\nheight=700\n", std::nullopt},
    {"negative size", "width=-5\nheight=700\n", std::nullopt},
    {"size past 16 bits", "width=40000\nheight=700\n", std::nullopt},
    {"size past int", "width=99999999999999999999\nheight=700\n", std::nullopt},
    {"only a size", "width=900\nheight=650\n", state(900, 650)},
    {"x without y", "width=900\nheight=650\nx=10\n", state(900, 650)},
    {"absurd position", "width=900\nheight=650\nx=10\ny=-9999999\nmaximized=true\n",
     state(900, 650, std::nullopt, true)},
    {"unreadable maximised flag", "width=900\nheight=650\nx=1\ny=2\nmaximized=yes\n",
     state(900, 650, WindowPosition{1, 2})},
    {"last of a repeated key wins", "width=10\nwidth=900\nheight=650\n", state(900, 650)},
};

class ParseWindowState : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseWindowState, ReadsWhatCanBeTrusted) {
  EXPECT_EQ(parse_window_state(GetParam().text), GetParam().expected);
}

std::string case_name(const testing::TestParamInfo<ParseCase>& param_info) {
  std::string name = param_info.param.name;
  for (char& c : name)
    if (std::isalnum(static_cast<unsigned char>(c)) == 0) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Files, ParseWindowState, testing::ValuesIn(kParseCases), case_name);

TEST(WindowStateFile, RoundTrips) {
  const WindowState states[] = {kFull, state(800, 600),
                                state(32767, 1, WindowPosition{-32767, 32767})};
  for (const WindowState& state : states) {
    EXPECT_EQ(parse_window_state(serialize_window_state(state)), state);
  }
}

TEST(WindowStateVisibility, NeedsSomeOverlapWithAMonitor) {
  const std::array<ScreenRect, 2> monitors{{{0, 0, 1920, 1080}, {1920, 0, 1366, 768}}};
  struct Case {
    WindowPosition at;
    bool visible;
  };
  const Case cases[] = {
      {{100, 100}, true},       // on the first
      {{2000, 100}, true},      // on the second
      {{-799, -599}, true},     // one pixel showing at the top left
      {{-800, 0}, false},       // just left of everything
      {{2500, 768}, false},     // below the shorter second monitor
      {{0, 1080}, false},       // below the first
      {{32767, 32767}, false},  // far off, where a 32-bit sum could wrap
  };
  for (const Case& c : cases) {
    EXPECT_EQ(visible_on_any(c.at, 800, 600, monitors), c.visible) << c.at.x << ',' << c.at.y;
  }
  EXPECT_FALSE(visible_on_any({0, 0}, 800, 600, {}));
}

}  // namespace
}  // namespace corvane
