#include "platform/gtk/file_dialogs.h"

#include <condition_variable>
#include <initializer_list>
#include <mutex>
#include <string>
#include <utility>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/main_thread.h"

namespace corvane::gtk {

namespace {

constexpr const char* kGtkDomain = "gtk30";

// What the worker waits for: filled once, by the dialog's answer or its end.
struct Answer {
  bool given = false;
  std::optional<std::filesystem::path> path;
};

}  // namespace

struct GtkFileDialogs::Shared {
  GtkWindow* parent;  // main thread only; null once the window is destroyed
  // Main thread only: where the last chosen file was, so the next dialog opens there.
  std::string last_folder;

  std::mutex mutex;
  std::condition_variable answered;
  bool window_gone = false;  // under mutex

  explicit Shared(GtkWindow* window) : parent(window) {}

  void give(Answer& answer, std::optional<std::filesystem::path> path) {
    {
      const std::scoped_lock lock(mutex);
      if (answer.given) return;
      answer.given = true;
      answer.path = std::move(path);
    }
    answered.notify_all();
  }

  static void on_window_destroyed(GtkWidget*, gpointer self) {
    auto* shared = static_cast<Shared*>(self);
    shared->parent = nullptr;
    {
      const std::scoped_lock lock(shared->mutex);
      shared->window_gone = true;
    }
    shared->answered.notify_all();
  }
};

namespace {

// One open dialog's link back to its waiting worker; owned by the dialog.
struct DialogRun {
  std::shared_ptr<GtkFileDialogs::Shared> shared;
  std::shared_ptr<Answer> answer;
};

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* run = static_cast<DialogRun*>(data);
  std::optional<std::filesystem::path> path;
  if (response == GTK_RESPONSE_ACCEPT) {
    const GCharPtr file{gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))};
    if (file) {
      path = std::filesystem::path(file.get());
      run->shared->last_folder = path->parent_path().string();
    }
  }
  run->shared->give(*run->answer, std::move(path));
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Destroyed without an answer (with its parent window): cancelled.
void on_dialog_destroyed(GtkWidget*, gpointer data) {
  auto* run = static_cast<DialogRun*>(data);
  run->shared->give(*run->answer, std::nullopt);
}

void add_filter(GtkFileChooser* chooser, const std::string& name,
                std::initializer_list<const char*> patterns) {
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, name.c_str());
  for (const char* pattern : patterns) gtk_file_filter_add_pattern(filter, pattern);
  gtk_file_chooser_add_filter(chooser, filter);
}

// The kind's own filter, selected, and one that shows every file.
void add_filters(GtkFileChooser* chooser, files::FileKind kind,
                 const std::optional<std::string>& all_files_label) {
  if (kind == files::FileKind::kMarkdown) {
    add_filter(chooser, "Markdown (*.md)", {"*.md", "*.MD", "*.markdown"});
  } else {
    add_filter(chooser, "JSON (*.json)", {"*.json", "*.JSON"});
  }
  add_filter(chooser, all_files_label.value_or("All files"), {"*"});
}

struct DialogShape {
  std::string title;
  GtkFileChooserAction action;
  std::string suggested_name;
  files::FileKind kind;
  std::optional<std::string> all_files_label;
};

// The folder a dialog opens in: the last one used this run, else the person's documents.
std::string start_folder(const std::string& last_folder) {
  if (!last_folder.empty()) return last_folder;
  const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  return documents != nullptr ? documents : g_get_home_dir();
}

GtkWidget* make_dialog(GtkWindow* parent, const std::string& folder, const DialogShape& shape) {
  const bool saving = shape.action == GTK_FILE_CHOOSER_ACTION_SAVE;
  // The buttons read as in GTK's own dialogs, from GTK's translations, like the rest of the
  // chooser.
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      shape.title.c_str(), parent, shape.action, g_dgettext(kGtkDomain, "_Cancel"),
      GTK_RESPONSE_CANCEL, g_dgettext(kGtkDomain, saving ? "_Save" : "_Open"), GTK_RESPONSE_ACCEPT,
      nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_current_folder(chooser, folder.c_str());
  add_filters(chooser, shape.kind, shape.all_files_label);
  if (saving) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_current_name(chooser, shape.suggested_name.c_str());
  }
  return dialog;
}

std::optional<std::filesystem::path> ask(const std::shared_ptr<GtkFileDialogs::Shared>& shared,
                                         DialogShape shape) {
  auto answer = std::make_shared<Answer>();
  post_to_main([shared, answer, shape = std::move(shape)] {
    if (shared->parent == nullptr) {
      shared->give(*answer, std::nullopt);
      return;
    }
    GtkWidget* dialog = make_dialog(shared->parent, start_folder(shared->last_folder), shape);
    auto run = std::make_unique<DialogRun>(DialogRun{shared, answer});
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), run.get());
    g_signal_connect(dialog, "destroy", G_CALLBACK(on_dialog_destroyed), run.get());
    g_object_set_data_full(
        G_OBJECT(dialog), "corvane-dialog-run", run.release(),
        [](gpointer data) { std::unique_ptr<DialogRun>{static_cast<DialogRun*>(data)}; });
    gtk_window_present(GTK_WINDOW(dialog));
  });
  std::unique_lock lock(shared->mutex);
  shared->answered.wait(lock, [&] { return answer->given || shared->window_gone; });
  return answer->given ? answer->path : std::nullopt;
}

}  // namespace

GtkFileDialogs::GtkFileDialogs(GtkWindow* parent) : shared_(std::make_shared<Shared>(parent)) {
  // The window's handler keeps its own share: this object may go first, on any thread.
  using Share = std::shared_ptr<Shared>;
  g_signal_connect_data(
      parent, "destroy", G_CALLBACK(+[](GtkWidget* window, gpointer share) {
        Shared::on_window_destroyed(window, static_cast<Share*>(share)->get());
      }),
      std::make_unique<Share>(shared_).release(),
      [](gpointer share, GClosure*) { std::unique_ptr<Share>{static_cast<Share*>(share)}; },
      GConnectFlags{});
}

std::optional<std::filesystem::path> GtkFileDialogs::choose_save(
    const files::SaveRequest& request) {
  return ask(shared_, {request.title, GTK_FILE_CHOOSER_ACTION_SAVE, request.suggested_name,
                       request.kind, request.all_files_label});
}

std::optional<std::filesystem::path> GtkFileDialogs::choose_open(
    const files::OpenRequest& request) {
  return ask(shared_, {request.title, GTK_FILE_CHOOSER_ACTION_OPEN, "", request.kind,
                       request.all_files_label});
}

}  // namespace corvane::gtk
