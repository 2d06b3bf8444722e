// What the two entry points share: the command line, the settings, first-run setup and the
// headless service.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <ostream>

#include "app/first_run.h"
#include "app/settings.h"

namespace quitandeiro {

struct TProgramStart {
  // Set when the program should end at once with this code.
  std::optional<int> exit_code;
  bool headless = false;
  std::shared_ptr<const TAppSettings> settings;
};

// Reads the command line and the settings. Without --config and without a settings file at the
// default path (or with --init) this is a first run: it writes the settings file with fresh
// credentials, shows them once on out, and prepares the data folder, creating missing database
// files through create_database. Errors go to err with exit code 2 (settings) or 1 (setup);
// --check ends with 0 once the settings are read.
TProgramStart PrepareProgram(int argc, const char* const* argv, bool offers_window,
                             const TEnvLookup& env, const TDatabaseCreator& create_database,
                             std::ostream& out, std::ostream& err);

// Serves without a window until SIGINT or SIGTERM: 0 after a clean stop, 1 when the service
// cannot start. Blocks both signals in the calling thread first, so that every thread the
// service starts inherits the mask and the signals reach the sigwait here.
int RunHeadless(const TAppSettings& settings, std::ostream& out, std::ostream& err);

// DISPLAY or WAYLAND_DISPLAY is set.
bool DisplayAvailable(const TEnvLookup& env);

// Shows the window and runs the GUI loop; returns the exit code.
using TWindowRunner = std::function<int(int& argc, char** argv, const TAppSettings& settings)>;

// The whole program: settings, first run, then the window (when run_window is given, a display
// exists and --headless is absent) or the headless service.
int RunProgram(int argc, char** argv, const TWindowRunner& run_window);

}  // namespace quitandeiro
