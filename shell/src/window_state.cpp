#include "window_state.h"

#include <charconv>
#include <cstdint>
#include <string>

namespace corvane {

namespace {

// X11 and Win32 both keep window coordinates and sizes within 16 bits; a
// value past that is a damaged file, not a window.
constexpr int kMaxSide = 32767;
constexpr int kMinSide = 1;
constexpr int kMaxOffset = 32767;

std::optional<int> read_int(std::string_view text, int low, int high) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc{} || stop != end || value < low || value > high) return std::nullopt;
  return value;
}

std::optional<bool> read_bool(std::string_view text) {
  if (text == "true") return true;
  if (text == "false") return false;
  return std::nullopt;
}

struct Fields {
  std::optional<int> width, height, x, y;
  std::optional<bool> maximized;
  bool broken_position = false;
};

}  // namespace

std::string serialize_window_state(const WindowState& state) {
  std::string text = "width=" + std::to_string(state.width) + '\n' +
                     "height=" + std::to_string(state.height) + '\n';
  if (state.position) {
    text += "x=" + std::to_string(state.position->x) + '\n';
    text += "y=" + std::to_string(state.position->y) + '\n';
  }
  text += std::string("maximized=") + (state.maximized ? "true" : "false") + '\n';
  return text;
}

std::optional<WindowState> parse_window_state(std::string_view text) {
  Fields fields;
  while (!text.empty()) {
    const auto newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, equals);
    const std::string_view value = line.substr(equals + 1);
    if (key == "width") {
      fields.width = read_int(value, kMinSide, kMaxSide);
    } else if (key == "height") {
      fields.height = read_int(value, kMinSide, kMaxSide);
    } else if (key == "x" || key == "y") {
      auto coordinate = read_int(value, -kMaxOffset, kMaxOffset);
      if (!coordinate) fields.broken_position = true;
      (key == "x" ? fields.x : fields.y) = coordinate;
    } else if (key == "maximized") {
      fields.maximized = read_bool(value);
    }
  }
  if (!fields.width || !fields.height) return std::nullopt;
  WindowState state;
  state.width = *fields.width;
  state.height = *fields.height;
  if (fields.x && fields.y && !fields.broken_position) state.position = {*fields.x, *fields.y};
  state.maximized = fields.maximized.value_or(false);
  return state;
}

bool visible_on_any(WindowPosition position, int width, int height,
                    std::span<const ScreenRect> monitors) {
  // 64-bit sums: a far-off position plus a size must not wrap into view.
  const std::int64_t left = position.x;
  const std::int64_t top = position.y;
  const std::int64_t right = left + width;
  const std::int64_t bottom = top + height;
  for (const ScreenRect& monitor : monitors) {
    const std::int64_t m_right = std::int64_t{monitor.x} + monitor.width;
    const std::int64_t m_bottom = std::int64_t{monitor.y} + monitor.height;
    if (left < m_right && right > monitor.x && top < m_bottom && bottom > monitor.y) return true;
  }
  return false;
}

}  // namespace corvane
