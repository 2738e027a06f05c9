#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "file_commands.h"

namespace corvane::gtk {

// GTK's file chooser dialogs, modal to the program's window. A command's
// worker asks from its own thread; the dialog runs on the main thread while
// the worker waits. Once the window is gone every question, asked or still
// waiting, is answered as cancelled.
class GtkFileDialogs final : public files::FileDialogs {
 public:
  // Create on the main thread; the window may be destroyed before this object.
  explicit GtkFileDialogs(GtkWindow* parent);
  ~GtkFileDialogs() override = default;
  GtkFileDialogs(const GtkFileDialogs&) = delete;
  GtkFileDialogs& operator=(const GtkFileDialogs&) = delete;

  std::optional<std::filesystem::path> choose_save(const files::SaveRequest& request) override;
  std::optional<std::filesystem::path> choose_open(const files::OpenRequest& request) override;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace corvane::gtk
