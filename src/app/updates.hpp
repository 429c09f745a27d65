#pragma once
// The shell's side of self-update: the one updater of the process with its hooks into the
// controller, its request methods, the update loop and the installer's start on request or at exit.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/run_config.hpp"
#include "controller/runtime/dispatcher.hpp"

namespace zelv::updater {
class Updater;
}

namespace zelv::app {

// A start of an installed copy while an installer is at work (the user did not wait for an update):
// this copy would run from files the installer is replacing, and read the records of an install that
// has not ended. The start is left to a waiter that starts the installed program with the same
// arguments once the installer has ended, and this process ends at once (its exit code: 0, or 1 when
// the waiter could not be started). None for every other start (a build that is not installed
// included): it goes on.
std::optional<int> leave_start_to_installer(const std::vector<std::string>& args, const EnvReader& env);

// Builds the updater (enabled for an installed build or with ZELV_UPDATE_DEV), stores it in the
// shared record and reports its address.
void setup_updater(App& app, const std::string& version, const std::string& install_id, bool enabled);

// `updateCheck`, `updateDownload` and `updateInstall`.
void register_update_methods(controller::MethodTable& table, App& app);

// The periodic check on a thread of its own (only for an enabled updater).
void start_update_loop(App& app);

// A new update server: the address is reported again and one check runs on a thread of its own.
void update_server_changed(App& app);

// Starts the ready installer and quits; false (the program runs on and closes as before) when none is
// ready or it could not be started, which is then told as a failed install.
bool install_update(App& app);

// Once the page is there: a toast for an update whose installer failed since the last run.
void announce_install_failure(App& app);

// At exit: starts the ready installer unless it was started already.
void install_at_exit(App& app);

}  // namespace zelv::app
