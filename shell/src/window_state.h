#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corvane {

struct WindowPosition {
  int x = 0;
  int y = 0;
  friend bool operator==(const WindowPosition&, const WindowPosition&) = default;
};

struct ScreenRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// How the window was when it was last closed: its size and place while not
// maximised (so that unmaximising after a restart goes back to them), and
// whether it was maximised.
struct WindowState {
  int width = 0;
  int height = 0;
  std::optional<WindowPosition> position;
  bool maximized = false;
  friend bool operator==(const WindowState&, const WindowState&) = default;
};

// The file name under the profile's data folder.
inline constexpr std::string_view kWindowStateFile = "window-state";

// Text of "key=value" lines. Unknown keys are skipped so that an older program
// reads a newer file.
[[nodiscard]] std::string serialize_window_state(const WindowState& state);

// Nothing when the text has no usable size: a damaged or foreign file means the
// default size. A position or maximised flag that cannot be read is dropped
// alone, so the window keeps at least its size.
[[nodiscard]] std::optional<WindowState> parse_window_state(std::string_view text);

// Whether a window at `position` of this size shows on any of the monitors:
// one wholly off them all would open out of reach.
[[nodiscard]] bool visible_on_any(WindowPosition position, int width, int height,
                                  std::span<const ScreenRect> monitors);

}  // namespace corvane
