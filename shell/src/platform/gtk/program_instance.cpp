#include "platform/gtk/program_instance.h"

#include <chrono>
#include <iostream>

namespace corvane::gtk {

namespace {

// Long enough for a running program that is still building its window.
constexpr std::chrono::seconds kAnswerTimeout{10};

// Where GLib would find the session bus, without letting it start one
// (autolaunching a bus daemon on an X display) when there is none.
bool session_bus_exists() {
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return true;
  const char* runtime_dir = g_getenv("XDG_RUNTIME_DIR");
  if (runtime_dir == nullptr || *runtime_dir == '\0') return false;
  const GCharPtr socket{g_build_filename(runtime_dir, "bus", nullptr)};
  return g_file_test(socket.get(), G_FILE_TEST_EXISTS) != FALSE;
}

}  // namespace

ProgramInstance::ProgramInstance(const std::string& profile_dir,
                                 const std::string& standard_profile_dir) {
  if (session_bus_exists()) {
    const std::string id = instance::application_id(profile_dir, standard_profile_dir);
    application_ = adopt(gtk_application_new(id.c_str(), G_APPLICATION_DEFAULT_FLAGS));
    GError* raw_error = nullptr;
    if (g_application_register(G_APPLICATION(application_.get()), nullptr, &raw_error) == FALSE) {
      const GErrorPtr error{raw_error};
      std::cerr << "[instance] going on without the session bus: " << error->message << '\n';
      application_.reset();
    } else if (g_application_get_is_remote(G_APPLICATION(application_.get())) != FALSE) {
      // Sends the activation to the running program and waits until it is out.
      const int status = g_application_run(G_APPLICATION(application_.get()), 0, nullptr);
      role_ = status == 0 ? Role::kHandedOver : Role::kFailed;
      if (status != 0) error_ = "cannot reach the program already running for this profile";
      return;
    }
  }
  Result<instance::Claim> claim = instance::claim_profile(profile_dir, kAnswerTimeout);
  if (!claim) {
    role_ = Role::kFailed;
    error_ = claim.error().text;
    return;
  }
  switch (claim->outcome) {
    case instance::Claim::Outcome::kFirst:
      role_ = Role::kFirst;
      lock_ = std::move(claim->lock);
      break;
    case instance::Claim::Outcome::kHandedOver:
      role_ = Role::kHandedOver;
      break;
  }
}

ProgramInstance::~ProgramInstance() {
  // The lock first: its thread may still be presenting through the control.
  lock_.reset();
  if (activate_handler_ != 0) g_signal_handler_disconnect(application_.get(), activate_handler_);
}

void ProgramInstance::serve(GtkWindow* window, std::shared_ptr<WindowControl> control) {
  control_ = std::move(control);
  if (application_) {
    gtk_application_add_window(application_.get(), window);
    activate_handler_ =
        g_signal_connect(application_.get(), "activate", G_CALLBACK(on_activate), this);
  }
  if (lock_) lock_->serve([control = control_] { control->present(); });
}

void ProgramInstance::on_activate(GApplication*, gpointer self) {
  static_cast<ProgramInstance*>(self)->control_->present();
}

}  // namespace corvane::gtk
