#pragma once

#include <glib.h>

#include <functional>
#include <memory>

namespace corvane::gtk {

// Runs a function on the thread of the default main loop; callable from any thread.
inline void post_to_main(std::function<void()> task) {
  using Task = std::function<void()>;
  auto owned = std::make_unique<Task>(std::move(task));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<Task*>(data))();
        return G_SOURCE_REMOVE;
      },
      owned.release(), [](gpointer data) { std::unique_ptr<Task>{static_cast<Task*>(data)}; });
}

}  // namespace corvane::gtk
