/*
 * Creates, on a first start, a settings file with random credentials, then the folders and missing
 * database files the settings name. RandomText draws characters from getrandom. CreateSettingsFile
 * writes the text under a temporary name through TFileDescriptor and TTemporaryFile, whose
 * destructors close and unlink on every exit, and then links the result to its final name.
 * PrepareDataFolder builds folders one component at a time through MakeFolders and hands each
 * missing local database path to the supplied creator.
 */
#include "app/first_run.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <vector>

namespace quitandeiro {
namespace {

namespace fs = std::filesystem;

std::string ErrnoText(int error) {
  return std::strerror(error);
}

// Closes the descriptor it owns.
class TFileDescriptor {
 public:
  explicit TFileDescriptor(int fd) : fd_(fd) {}
  ~TFileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;
  int get() const { return fd_; }
  // Closes now, reporting the error close gives.
  int Close() {
    const int rc = ::close(fd_);
    // Reset to -1 even when close fails, so the destructor never closes the same number a second
    // time.
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

// Removes the file it names unless released.
class TTemporaryFile {
 public:
  explicit TTemporaryFile(std::string path) : path_(std::move(path)) {}
  // The unlink runs on every exit, success included. Once linked, the settings file survives under
  // config_path, so only the temporary name is removed.
  ~TTemporaryFile() { ::unlink(path_.c_str()); }
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;

 private:
  std::string path_;
};

// write may accept fewer bytes than asked. The loop resumes after the written part, retries on
// EINTR and throws on any other error.
void WriteAll(int fd, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Exception("could not write " + path + ": " + ErrnoText(errno));
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

constexpr std::string_view kLower = "abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view kAlphanumeric =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

}  // namespace

// For example, 26 letters give a limit of 256 - 256 % 26 = 234, so bytes 234 to 255 are redrawn;
// 62 alphanumerics give 248.
std::string RandomText(std::size_t length, std::string_view alphabet) {
  // Bytes at or above the largest multiple of the alphabet size are drawn again, so that every
  // character is equally likely.
  const std::size_t limit = 256 - 256 % alphabet.size();
  std::string out;
  out.reserve(length);
  unsigned char buffer[64];
  while (out.size() < length) {
    // getrandom may return fewer than 64 bytes. Only the n received are used, and a call
    // interrupted by a signal is simply repeated.
    const ssize_t n = ::getrandom(buffer, sizeof buffer, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Exception("could not read random bytes: " + ErrnoText(errno));
    }
    for (ssize_t i = 0; i < n && out.size() < length; ++i)
      if (buffer[i] < limit) out += alphabet[buffer[i] % alphabet.size()];
  }
  return out;
}

void MakeFolders(const std::string& path, unsigned mode) {
  fs::path current;
  // Normalising folds "." and ".." first. The root part of an absolute path and the empty part
  // left by a trailing separator are joined but never created.
  for (const fs::path& part : fs::path(path).lexically_normal()) {
    current /= part;
    if (part.empty() || part == "/") continue;
    if (::mkdir(current.c_str(), static_cast<mode_t>(mode)) == 0) {
      // The umask must not widen or narrow what was asked for.
      ::chmod(current.c_str(), static_cast<mode_t>(mode));
      continue;
    }
    // errno is saved before is_directory can change it. EEXIST on an existing directory leaves
    // that directory's mode alone, while EEXIST on a file, or any other error, throws.
    const int error = errno;
    std::error_code ec;
    if (error == EEXIST && fs::is_directory(current, ec)) continue;
    throw Exception("could not create the folder " + current.string() + ": " + ErrnoText(error));
  }
}

std::optional<TGeneratedSecrets> CreateSettingsFile(const std::string& config_path,
                                                    const std::string& data_folder) {
  std::error_code ec;
  // An existing settings file is never touched, and the caller gets no secrets for it.
  if (fs::exists(config_path, ec)) return std::nullopt;
  const fs::path folder = fs::path(config_path).parent_path();
  if (!folder.empty()) MakeFolders(folder.string(), 0700);

  TGeneratedSecrets secrets;
  secrets.basic_username = RandomText(10, kLower);
  secrets.basic_password = RandomText(24, kAlphanumeric);
  // The user name is 10 lower-case letters, the password 24 alphanumerics and the cipher key 13
  // alphanumerics.
  secrets.cipher_key = RandomText(13, kAlphanumeric);

  TAppSettings settings;
  settings.data_folder = data_folder;
  settings.service.basic_username = secrets.basic_username;
  settings.service.basic_password = secrets.basic_password;
  settings.cipher.key = secrets.cipher_key;
  const std::string text = SettingsFileText(settings);

  // Written under a temporary name and linked into place, so that no reader ever sees half a
  // file and a file created meanwhile by another start is never replaced.
  std::string temp_name = config_path + ".XXXXXX";
  // mkstemp needs a writable, NUL-terminated buffer and replaces the six X characters in place, so
  // the real name is copied back afterwards.
  std::vector<char> temp(temp_name.begin(), temp_name.end());
  temp.push_back('\0');
  TFileDescriptor fd(::mkstemp(temp.data()));
  if (fd.get() < 0) throw Exception("could not create " + temp_name + ": " + ErrnoText(errno));
  temp_name = temp.data();
  TTemporaryFile cleanup(temp_name);
  // The mode is narrowed on the descriptor before any secret is written into the file.
  if (::fchmod(fd.get(), 0600) != 0)
    throw Exception("could not protect " + temp_name + ": " + ErrnoText(errno));
  WriteAll(fd.get(), text, temp_name);
  // Synced before linking so that the file under its final name has its content on disk. Close is
  // checked because close can report a delayed write error.
  if (::fsync(fd.get()) != 0 || fd.Close() != 0)
    throw Exception("could not write " + temp_name + ": " + ErrnoText(errno));
  // link never replaces an existing name. When another start created the file meanwhile, that file
  // wins and this call returns nothing, and the temporary name is unlinked either way.
  if (::link(temp_name.c_str(), config_path.c_str()) != 0) {
    if (errno == EEXIST) return std::nullopt;
    throw Exception("could not create " + config_path + ": " + ErrnoText(errno));
  }
  return secrets;
}

void PrepareDataFolder(const TAppSettings& settings, const TDatabaseCreator& create_database,
                       std::ostream& log) {
  // Both folders are created with mode 0700; folders that already exist keep their mode.
  MakeFolders(settings.data_folder, 0700);
  MakeFolders(settings.service.root_path, 0700);
  // Only the main and roteiro databases are considered, and each is skipped when it names a host
  // or its path already exists.
  for (const TDatabaseSettings* db : {&settings.main_database, &settings.roteiro_database}) {
    // Files on a database server are that server's business.
    if (!db->host.empty()) continue;
    std::error_code ec;
    if (fs::exists(db->path, ec)) continue;
    if (!create_database) {
      log << "quitandeiro: no database creator is available; " << db->path << " was not created\n";
      continue;
    }
    // The parent folder is made first, so the creator only has to create the file itself.
    MakeFolders(fs::path(db->path).parent_path().string(), 0700);
    try {
      create_database(db->path);
    } catch (const std::exception& e) {
      // Any std::exception from the creator is rethrown as Exception naming the path, and the
      // remaining databases are not attempted.
      throw Exception("could not create the database " + db->path + ": " + e.what());
    }
    log << "quitandeiro: created the database " << db->path << "\n";
  }
}

}  // namespace quitandeiro
