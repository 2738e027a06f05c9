#include "platform/gtk/managed_window.h"

#include "close_handshake.h"
#include "platform/gtk/main_thread.h"

namespace corvane::gtk {

// Touched only on the main thread.
struct ManagedWindow::State {
  GtkWindow* window;  // null once destroyed
  const Bridge& bridge;
  CloseHandshake handshake;
  guint answer_timer = 0;
  gulong delete_handler = 0;
  gulong destroy_handler = 0;

  State(GtkWindow* w, const Bridge& b) : window(w), bridge(b) {}

  void stop_timer() {
    if (answer_timer != 0) g_source_remove(answer_timer);
    answer_timer = 0;
  }

  void disconnect() {
    g_signal_handler_disconnect(window, delete_handler);
    g_signal_handler_disconnect(window, destroy_handler);
    window = nullptr;
  }

  void take(CloseStep step) {
    if (window == nullptr) return;
    switch (step) {
      case CloseStep::kAskInterface:
        bridge.events()->emit(kCloseRequestedEvent, "null");
        answer_timer =
            g_timeout_add(static_cast<guint>(kCloseAnswerTimeout.count()), on_timeout, this);
        break;
      case CloseStep::kClose:
        stop_timer();
        gtk_widget_destroy(GTK_WIDGET(window));
        break;
      case CloseStep::kStayOpen:
        stop_timer();
        break;
      case CloseStep::kNothing:
        break;
    }
  }

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self) {
    auto* state = static_cast<State*>(self);
    state->take(state->handshake.on_close_request(state->bridge.listens(kCloseRequestedEvent)));
    return TRUE;  // take() destroys the window itself when it closes
  }

  static gboolean on_timeout(gpointer self) {
    auto* state = static_cast<State*>(self);
    state->answer_timer = 0;
    state->take(state->handshake.on_timeout());
    return G_SOURCE_REMOVE;
  }

  static void on_destroy(GtkWidget*, gpointer self) {
    auto* state = static_cast<State*>(self);
    state->stop_timer();
    state->disconnect();
  }
};

namespace {

class PostedControl final : public WindowControl {
 public:
  explicit PostedControl(std::weak_ptr<ManagedWindow::State> state) : state_(std::move(state)) {}

  // Always posted: the command that asks for it still gets its answer first.
  void close() override {
    post_to_main([state = state_] {
      if (auto alive = state.lock()) alive->take(alive->handshake.on_interface_answer());
    });
  }

  // Through the main thread like close(), so that the two act in the order they were sent.
  void keep() override {
    post_to_main([state = state_] {
      if (auto alive = state.lock()) alive->take(alive->handshake.on_interface_keep());
    });
  }

  void present() override {
    // At once on the main thread, so that an activation's startup data still applies.
    if (g_main_context_is_owner(g_main_context_default()) != FALSE) {
      present_now(state_);
      return;
    }
    post_to_main([state = state_] { present_now(state); });
  }

 private:
  static void present_now(const std::weak_ptr<ManagedWindow::State>& state) {
    if (auto alive = state.lock(); alive && alive->window != nullptr)
      gtk_window_present(alive->window);
  }

  std::weak_ptr<ManagedWindow::State> state_;
};

}  // namespace

ManagedWindow::ManagedWindow(GtkWindow* window, const Bridge& bridge)
    : state_(std::make_shared<State>(window, bridge)),
      control_(std::make_shared<PostedControl>(state_)) {
  state_->delete_handler =
      g_signal_connect(window, "delete-event", G_CALLBACK(State::on_delete), state_.get());
  state_->destroy_handler =
      g_signal_connect(window, "destroy", G_CALLBACK(State::on_destroy), state_.get());
}

ManagedWindow::~ManagedWindow() {
  state_->stop_timer();
  if (state_->window != nullptr) state_->disconnect();
}

}  // namespace corvane::gtk
