#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "instance/single_instance.h"
#include "platform/gtk/gobject_ptr.h"
#include "window_control.h"

namespace corvane::gtk {

// One program per profile. On a session bus the desktop's own way comes
// first: a GtkApplication whose id names the profile, so that a later launch
// activates the running one (with the desktop's focus hand-over). Below it,
// and alone where there is no bus, the profile lock of
// instance/single_instance.h, which also holds between launches with and
// without a bus.
class ProgramInstance {
 public:
  enum class Role {
    kFirst,       // go on: this launch runs the program for the profile
    kHandedOver,  // the running program presents its window; end with success
    kFailed,      // end, reporting error()
  };

  ProgramInstance(const std::string& profile_dir, const std::string& standard_profile_dir);
  ~ProgramInstance();
  ProgramInstance(const ProgramInstance&) = delete;
  ProgramInstance& operator=(const ProgramInstance&) = delete;

  [[nodiscard]] Role role() const { return role_; }
  [[nodiscard]] const std::string& error() const { return error_; }

  // Once the window exists (first launch only): later launches present it.
  void serve(GtkWindow* window, std::shared_ptr<WindowControl> control);

 private:
  static void on_activate(GApplication* application, gpointer self);

  Role role_ = Role::kFailed;
  std::string error_;
  GObjectPtr<GtkApplication> application_;
  std::unique_ptr<instance::ProfileLock> lock_;
  std::shared_ptr<WindowControl> control_;
  gulong activate_handler_ = 0;
};

}  // namespace corvane::gtk
