#pragma once

#include <chrono>
#include <string_view>

namespace corvane {

// Sent to the interface when the window is asked to close and the interface
// listens for it; payload null. The interface saves, then invokes close_window,
// or keep_window when what it holds could not be saved and the person must
// decide again.
inline constexpr std::string_view kCloseRequestedEvent = "close-requested";

// How long the window waits for the interface's answer before closing anyway.
inline constexpr std::chrono::milliseconds kCloseAnswerTimeout{5000};

// What the window does next about a close.
enum class CloseStep {
  kNothing,       // no request is waiting: a timer that outlived its request
  kAskInterface,  // emit kCloseRequestedEvent, keep the window, start the answer timer
  kClose,         // destroy the window now
  kStayOpen,      // the interface keeps the window: stop the answer timer, or it would
                  // close the next request early
};

// Decides whether a close request closes the window at once or first lets the
// interface save. A window-system close asks the interface only if it listens
// and no request is pending; a second request, the interface's answer or the
// timer's end closes. The interface may instead keep the window: the pending
// request ends, and the next close asks again. Once closing, it stays closing.
class CloseHandshake {
 public:
  [[nodiscard]] CloseStep on_close_request(bool interface_listens);
  [[nodiscard]] CloseStep on_interface_answer();
  // kStayOpen if a request was pending, otherwise kNothing.
  [[nodiscard]] CloseStep on_interface_keep();
  [[nodiscard]] CloseStep on_timeout();

  [[nodiscard]] bool waiting_for_interface() const { return state_ == State::kAsked; }

 private:
  enum class State { kOpen, kAsked, kClosing };
  State state_ = State::kOpen;
};

}  // namespace corvane
