#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "command_table.h"
#include "events.h"
#include "result.h"
#include "window_control.h"
#include "worker_pool.h"

namespace corvane::bridge {

struct Message;

// Sent back to a sender that is not the glue in the interface's main frame.
inline constexpr std::string_view kRefusalText = "Not allowed from this page";

// What a web view backend gives the core. The core calls deliver and the
// opener on the interface's thread only; post may be called from any thread.
struct Host {
  // Runs a task on the interface's thread, later.
  std::function<void(std::function<void()>)> post;
  // Hands a text to the glue in the interface's main frame (its receive function).
  std::function<void(const std::string& text)> deliver;
  // Opens an address with the user's default handler: empty on success, else why not.
  std::function<Result<void>(const std::string& url)> open_url;
  // One line for the shell's log, without its line break.
  std::function<void(const std::string& line)> log;
};

enum class Receipt {
  kAccepted,  // answered, now or later, through Host::deliver
  kRefused,   // not from the interface's main frame; the sender gets kRefusalText if it can be
              // reached
};

// The native side of window.corvane, for any web view that carries strings.
// The page posts JSON messages (see bridge/message.h); every one that is
// accepted is answered through Host::deliver with a reply text
//   {"id":7,"ok":true,"value":<JSON>}   or   {"id":7,"ok":false,"error":"…"}
// and events for the names the page listens to arrive as
//   {"event":"close-requested","payload":<JSON>}
// Commands run through the command table, async ones on the worker pool.
// Touch it on the interface's thread only, except events(), which any thread may use.
class Core {
 public:
  // frame_key: this run's key, given only to the glue in the interface's main frame.
  Core(const CommandTable& commands, WorkerPool& pool, std::string frame_key, Host host);
  ~Core();
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  // One message's text, posted while the view showed page_url.
  Receipt receive(std::string_view page_url, std::string_view text);
  // The view has begun showing a new page: its listeners, and the answers
  // still owed to the last page, are gone with it.
  void page_replaced();

  [[nodiscard]] bool listens(std::string_view event) const;
  [[nodiscard]] std::shared_ptr<EventEmitter> events() const { return emitter_; }
  void set_window(std::shared_ptr<WindowControl> window);
  void set_file_dialogs(std::shared_ptr<files::FileDialogs> dialogs);
  [[nodiscard]] const std::string& frame_key() const { return frame_key_; }

  struct State;

 private:
  void invoke(const Message& message);

  const CommandTable& commands_;
  WorkerPool& pool_;
  std::string frame_key_;
  std::shared_ptr<State> state_;
  std::shared_ptr<EventEmitter> emitter_;
};

}  // namespace corvane::bridge
