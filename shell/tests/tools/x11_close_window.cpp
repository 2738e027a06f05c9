// Test tool: asks an X window to close the way a window manager's close
// button does (WM_DELETE_WINDOW), for a display that has no window manager.
//   x11_close_window <window id>

#include <X11/Xlib.h>

#include <cstdlib>
#include <iostream>
#include <memory>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: x11_close_window <window id>\n";
    return 2;
  }
  const auto close_display = [](Display* d) { XCloseDisplay(d); };
  const std::unique_ptr<Display, decltype(close_display)> display(XOpenDisplay(nullptr),
                                                                  close_display);
  if (!display) {
    std::cerr << "x11_close_window: cannot open the display\n";
    return 1;
  }
  const auto window = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] =
      static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display.get(), window, False, NoEventMask, &event);
  XFlush(display.get());
  return 0;
}
