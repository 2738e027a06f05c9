#include "close_handshake.h"

namespace corvane {

CloseStep CloseHandshake::on_close_request(bool interface_listens) {
  if (state_ == State::kOpen && interface_listens) {
    state_ = State::kAsked;
    return CloseStep::kAskInterface;
  }
  // Nobody to ask, or the user insists while the interface has not answered.
  state_ = State::kClosing;
  return CloseStep::kClose;
}

CloseStep CloseHandshake::on_interface_answer() {
  state_ = State::kClosing;
  return CloseStep::kClose;
}

CloseStep CloseHandshake::on_interface_keep() {
  // Unasked there is nothing to refuse, and a close under way is not taken back.
  if (state_ != State::kAsked) return CloseStep::kNothing;
  state_ = State::kOpen;
  return CloseStep::kStayOpen;
}

CloseStep CloseHandshake::on_timeout() {
  if (state_ != State::kAsked) return CloseStep::kNothing;
  state_ = State::kClosing;
  return CloseStep::kClose;
}

}  // namespace corvane
