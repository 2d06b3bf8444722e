#include "app/program.h"

#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "app/md.h"
#include "app/service_setup.h"
#include "pooler/firebird/fb_connection.h"
#include "pooler/firebird/fb_pool.h"
#include "service/service_pooler.h"

namespace quitandeiro {
namespace {

namespace fs = std::filesystem;

// The data folder a first run prepares: --data-folder when given, else the default one.
std::string FirstRunDataFolder(const TCommandLine& command_line, const TEnvLookup& env) {
  const auto& keys = SettingKeys();
  for (const auto& [index, text] : command_line.overrides)
    if (keys[index].section == "program" && keys[index].key == "data_folder" && !text.empty())
      return fs::absolute(text).lexically_normal().string();
  return DefaultDataFolder(env);
}

void ShowSecrets(const std::string& path, const TGeneratedSecrets& secrets, std::ostream& out) {
  out << "quitandeiro: first start; the settings are in " << path << "\n"
      << "  Basic user name: " << secrets.basic_username << "\n"
      << "  Basic password:  " << secrets.basic_password << "\n"
      << "  cipher key:      " << secrets.cipher_key << "\n"
      << "quitandeiro: these are shown this once; later starts read them from the settings file\n";
  out.flush();
}

}  // namespace

TProgramStart PrepareProgram(int argc, const char* const* argv, bool offers_window,
                             const TEnvLookup& env, const TDatabaseCreator& create_database,
                             std::ostream& out, std::ostream& err) {
  TProgramStart start;
  const TCommandLine command_line = ParseCommandLine(argc, argv, offers_window, out, err);
  if (command_line.exit_code) {
    start.exit_code = command_line.exit_code;
    return start;
  }
  start.headless = command_line.headless;
  try {
    std::string path = command_line.config_path.empty()
                           ? DefaultConfigPath(env)
                           : fs::absolute(command_line.config_path).string();
    if (path.empty())
      throw ESettingsError(
          "settings: no settings file: give --config, or set HOME or XDG_CONFIG_HOME");
    std::error_code ec;
    const bool first_run =
        command_line.init || (command_line.config_path.empty() && !fs::exists(path, ec));
    if (first_run) {
      const std::string data_folder = FirstRunDataFolder(command_line, env);
      if (data_folder.empty())
        throw ESettingsError(
            "settings: [program] data_folder is not set (neither HOME nor XDG_DATA_HOME is set)");
      if (const auto secrets = CreateSettingsFile(path, data_folder))
        ShowSecrets(path, *secrets, out);
    }
    auto settings = std::make_shared<const TAppSettings>(LoadSettings(path, env, command_line));
    if (first_run) PrepareDataFolder(*settings, create_database, err);
    start.settings = std::move(settings);
    if (command_line.check) {
      out << "quitandeiro: the settings in " << path << " are complete\n";
      start.exit_code = 0;
    }
  } catch (const ESettingsError& e) {
    err << e.what() << "\n";
    start.exit_code = 2;
  } catch (const std::exception& e) {
    err << "quitandeiro: " << e.what() << "\n";
    start.exit_code = 1;
  }
  return start;
}

int RunHeadless(const TAppSettings& settings, std::ostream& out, std::ostream& err) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  TRESTServicePooler pooler;
  ConfigureRESTServicePooler(pooler, settings);
  try {
    pooler.SetActive(true);
  } catch (const std::exception& e) {
    err << "quitandeiro: the service could not start on port " << settings.service.port << ": "
        << e.what() << "\n";
    return 1;
  }
  out << "quitandeiro: listening on " << ListeningText(pooler, settings) << "\n";
  const std::string problem = pooler.StaticServingProblem();
  if (!problem.empty()) out << "quitandeiro: " << problem << "\n";
  out.flush();

  int sig = 0;
  while (sigwait(&signals, &sig) != 0) {
  }
  pooler.SetActive(false);
  out << "quitandeiro: stopped\n";
  out.flush();
  return 0;
}

namespace {

// The embedded engine keeps its lock files in a system folder that belongs to the server's
// user; a program running as anyone else keeps them in its own data folder instead. Must run
// before the client library starts.
void UseEmbeddedLockFolder(const std::string& data_folder) {
  if (std::getenv("FIREBIRD_LOCK") != nullptr || data_folder.empty()) return;
  const std::string folder = data_folder + "/firebird-lock";
  MakeFolders(folder, 0700);
  ::setenv("FIREBIRD_LOCK", folder.c_str(), 0);
}

}  // namespace

bool DisplayAvailable(const TEnvLookup& env) {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const auto value = env(name); value && !value->empty()) return true;
  return false;
}

int RunProgram(int argc, char** argv, const TWindowRunner& run_window) {
  // Block the stop signals before any thread exists (the database engine starts its own while
  // it creates the databases), so that every thread inherits the mask and a stop request is
  // always left for the headless service's sigwait.
  sigset_t stop_signals, previous;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, &previous);
  const TEnvLookup env = ProcessEnvironment();
  // First-run setup creates the embedded databases (UTF8 by default; the connections convert
  // to their configured character set).
  const TDatabaseCreator create_database = [](const std::string& path) {
    UseEmbeddedLockFolder(std::filesystem::path(path).parent_path().string());
    TFbConnectionSettings settings;
    settings.Database = path;
    settings.User = "SYSDBA";
    FbCreateDatabase(settings);
  };
  const TProgramStart start = PrepareProgram(argc, argv, static_cast<bool>(run_window), env,
                                             create_database, std::cout, std::cerr);
  if (start.exit_code) return *start.exit_code;
  UseEmbeddedLockFolder(start.settings->data_folder);
  TFbPool::Instance().SetEnabled(start.settings->database_pool);
  SetAppConfiguration(start.settings);
  if (run_window && !start.headless && DisplayAvailable(env)) {
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);  // the window ends on them as usual
    return run_window(argc, argv, *start.settings);
  }
  return RunHeadless(*start.settings, std::cout, std::cerr);
}

}  // namespace quitandeiro
