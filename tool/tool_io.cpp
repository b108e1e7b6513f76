// The nokra tool's input and output files and the Context's outward effects:
// messages, the -o file, reading every input, progress and the exit status.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "tool_internal.h"

namespace nokra::tool {
namespace {

// Inputs larger than this get a progress line with --progress on a terminal.
constexpr std::uint64_t kProgressMin = 64u << 20;

}  // namespace

// ---------------------------------------------------------------- files

ssize_t read_some(int fd, char* buffer, std::size_t size) {
  ssize_t n;
  do {
    n = ::read(fd, buffer, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

namespace {

// ---- temporary files removed on SIGTERM, SIGINT and SIGHUP

constexpr int kCleanupSignals[] = {SIGTERM, SIGINT, SIGHUP};
// The temporary file the handler removes; set and cleared with the signals
// blocked, so the handler always sees a whole name or none.
char g_temp_path[PATH_MAX];
volatile sig_atomic_t g_has_temp = 0;
struct sigaction g_old_actions[std::size(kCleanupSignals)];
bool g_installed[std::size(kCleanupSignals)] = {};

extern "C" void remove_temp_and_die(int signal) {
  if (g_has_temp != 0) ::unlink(g_temp_path);
  // Ends the process by the same signal, for the status its parent expects:
  // it is delivered with the default action once the handler returns.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// Holds the cleanup signals back for its lifetime.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : kCleanupSignals) sigaddset(&set, s);
    ::sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsBlocked() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t old_;
};

// Creates the temporary file `*name` (a mkstemp template) and has the
// handlers remove it. The signals must be blocked. -1 with errno set.
int make_temp(std::string* name) {
  if (name->size() >= sizeof g_temp_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  const int fd = ::mkostemp(name->data(), O_CLOEXEC);
  if (fd < 0) return -1;
  std::memcpy(g_temp_path, name->c_str(), name->size() + 1);
  g_has_temp = 1;
  // A signal the caller ignores (nohup) stays ignored.
  for (std::size_t k = 0; k < std::size(kCleanupSignals); ++k) {
    struct sigaction old;
    if (::sigaction(kCleanupSignals[k], nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction action = {};
    action.sa_handler = remove_temp_and_die;
    sigemptyset(&action.sa_mask);
    ::sigaction(kCleanupSignals[k], &action, &g_old_actions[k]);
    g_installed[k] = true;
  }
  return fd;
}

// The temporary file is gone or renamed: the handlers are no longer needed.
// The signals must be blocked.
void forget_temp() {
  g_has_temp = 0;
  for (std::size_t k = 0; k < std::size(kCleanupSignals); ++k) {
    if (!g_installed[k]) continue;
    ::sigaction(kCleanupSignals[k], &g_old_actions[k], nullptr);
    g_installed[k] = false;
  }
}

// ---- paths

// The directory part of `path` with its slash ("" for a bare name).
std::string dir_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// Follows the symlinks `path` goes through to the file it names: *real is
// that file and *exists whether it is there (*st its status). A link to a
// file not made yet names where it would be. False with errno set.
bool resolve(const std::string& path, std::string* real, struct stat* st, bool* exists) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    if (::lstat(current.c_str(), st) != 0) {
      if (errno != ENOENT) return false;
      *real = current;
      *exists = false;
      return true;
    }
    if (!S_ISLNK(st->st_mode)) {
      *real = current;
      *exists = true;
      return true;
    }
    std::string link(PATH_MAX, '\0');
    const ssize_t n = ::readlink(current.c_str(), link.data(), link.size());
    if (n < 0) return false;
    link.resize(static_cast<std::size_t>(n));
    current = !link.empty() && link[0] == '/' ? link : dir_of(current) + link;
  }
  errno = ELOOP;
  return false;
}

// The descriptor a name like /dev/stdout, /dev/fd/3 or /proc/self/fd/3 stands
// for, or -1 for any other name.
int held_descriptor(const std::string& path) {
  if (path == "/dev/stdin") return 0;
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  for (const std::string_view prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) continue;
    int fd = 0;
    for (std::size_t i = prefix.size(); i < path.size(); ++i) {
      if (path[i] < '0' || path[i] > '9' || fd > 100000) return -1;
      fd = fd * 10 + (path[i] - '0');
    }
    return fd;
  }
  return -1;
}

// An unnamed file for spooling output: in $TMPDIR, else /tmp. -1 with errno.
int open_spool() {
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string dir = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  // No O_TMPFILE on this file system: a named file, removed at once.
  std::string name = dir + "/nokra-spool-XXXXXX";
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

// Copies the first `size` bytes of `from` over the start of `to`. False with
// errno set.
bool copy_range(int from, int to, off_t size) {
  std::vector<char> buffer(std::min<std::size_t>(kReadSize, static_cast<std::size_t>(size)));
  for (off_t at = 0; at < size;) {
    const std::size_t want = std::min(buffer.size(), static_cast<std::size_t>(size - at));
    const ssize_t n = ::pread(from, buffer.data(), want, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;  // the file shrank under us
      return false;
    }
    for (ssize_t put = 0; put < n;) {
      const ssize_t m =
          ::pwrite(to, buffer.data() + put, static_cast<std::size_t>(n - put), at + put);
      if (m < 0 && errno == EINTR) continue;
      if (m < 0) return false;
      put += m;
    }
    at += n;
  }
  return true;
}

// Syncs a directory so a rename in it survives a crash; errors don't matter
// (some file systems can't sync directories).
void sync_dir(const std::string& dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

bool Output::OpenFile(const std::string& path) {
  path_ = path;
  // A name for a descriptor this process holds (/dev/stdout, /dev/fd/N):
  // written through a copy of it, so the output goes where the shell pointed
  // it, appending included.
  const int held = held_descriptor(path);
  if (held >= 0) {
    const int fd = ::fcntl(held, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) return false;
    fd_ = fd;
    mode_ = Mode::kDirect;
    return true;
  }
  struct stat st;
  bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return false;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    // A FIFO, device or socket: there is nothing to replace. Opened by the
    // name given, so /dev/stdout and the like reach what they stand for.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    fd_ = fd;
    mode_ = Mode::kDirect;
    return true;
  }
  if (exists) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return false;
    target_ = real;
    std::free(real);
  } else if (errno != ENOENT || !resolve(path, &target_, &st, &exists)) {
    return false;
  } else if (exists) {
    // Made between the two looks: taken as it is now.
    return OpenFile(path);
  }
  if (exists && st.st_nlink > 1) return OpenInPlace();

  const std::string base = target_.substr(dir_of(target_).size());
  temp_ = dir_of(target_) + "." + base + ".nokra-XXXXXX";
  int fd;
  {
    SignalsBlocked blocked;
    fd = make_temp(&temp_);
  }
  if (fd < 0) {
    const int error = errno;
    temp_.clear();
    // A directory the caller may not write holding a file it may.
    if (exists && (error == EACCES || error == EPERM)) return OpenInPlace();
    errno = error;
    return false;
  }
  fd_ = fd;
  mode_ = Mode::kRename;
  mode_t mode;
  if (exists) {
    // Owner and group first: a change of owner clears the set-id bits.
    struct stat made;
    if (::fstat(fd_, &made) != 0 || ((made.st_uid != st.st_uid || made.st_gid != st.st_gid) &&
                                     ::fchown(fd_, st.st_uid, st.st_gid) != 0)) {
      // A file the caller may write but not give away: written in place.
      Abandon();
      failed_ = false;
      return OpenInPlace();
    }
    mode = st.st_mode & 07777;
  } else {
    // The usual 0666 less the umask (mkostemp makes it 0600).
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  ::fchmod(fd_, mode);
  return true;
}

bool Output::OpenInPlace() {
  // Opened now, so a file the caller may not write is reported before any work.
  // Read as well, for the copy of the old content (a file the caller may
  // only write is rewritten without one).
  target_fd_ = ::open(target_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  target_readable_ = target_fd_ >= 0;
  if (target_fd_ < 0 && errno == EACCES) {
    target_fd_ = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  }
  if (target_fd_ < 0) return false;
  const int fd = open_spool();
  if (fd < 0) {
    const int error = errno;
    ::close(target_fd_);
    target_fd_ = -1;
    errno = error;
    return false;
  }
  fd_ = fd;
  mode_ = Mode::kInPlace;
  return true;
}

bool Output::Write(const char* data, std::size_t size) {
  if (failed_) return false;
  if (!write_all(fd_, data, size)) {
    failed_ = true;
    error_ = errno;
  }
  return !failed_;
}

bool Output::BrokenPipe() const { return failed_ && error_ == EPIPE && mode_ == Mode::kStdout; }

bool Output::SameAs(int fd) const {
  if (mode_ != Mode::kRename && mode_ != Mode::kInPlace) return false;
  struct stat mine;
  struct stat theirs;
  if (::fstat(fd_, &mine) != 0 || ::fstat(fd, &theirs) != 0 || mine.st_size != theirs.st_size) {
    return false;
  }
  std::vector<char> a(kReadSize);
  std::vector<char> b(kReadSize);
  for (off_t at = 0; at < mine.st_size;) {
    const ssize_t n = ::pread(fd_, a.data(), a.size(), at);
    if (n <= 0 || ::pread(fd, b.data(), static_cast<std::size_t>(n), at) != n ||
        std::memcmp(a.data(), b.data(), static_cast<std::size_t>(n)) != 0) {
      return false;
    }
    at += n;
  }
  return true;
}

bool Output::Commit() {
  switch (mode_) {
    case Mode::kStdout:
      return true;
    case Mode::kDirect: {
      const int fd = fd_;
      mode_ = Mode::kStdout;
      if (::close(fd) != 0 && errno != EINTR) {
        error_ = errno;
        return false;
      }
      return true;
    }
    case Mode::kInPlace: {
      // Held back while the file is rewritten, so a signal never leaves it
      // half old, half new.
      SignalsBlocked blocked;
      const bool ok = CopyInPlace();
      CloseFiles();
      return ok;
    }
    case Mode::kRename:
      break;
  }
  if (::fsync(fd_) != 0 || ::close(fd_) != 0) {
    error_ = errno;
    fd_ = -1;
    Abandon();
    return false;
  }
  fd_ = -1;
  SignalsBlocked blocked;
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    error_ = errno;
    Abandon();
    return false;
  }
  forget_temp();
  temp_.clear();
  mode_ = Mode::kStdout;
  sync_dir(dir_of(target_));
  return true;
}

bool Output::CopyInPlace() {
  const off_t size = ::lseek(fd_, 0, SEEK_END);
  struct stat old;
  if (size < 0 || ::fstat(target_fd_, &old) != 0) {
    error_ = errno;
    return false;
  }
  // Space first: a full disk or quota leaves the file as it was.
  if (size > 0 && ::fallocate(target_fd_, FALLOC_FL_KEEP_SIZE, 0, size) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS) {
    error_ = errno;
    return false;
  }
  // A copy of the old content, put back if a write fails on the way (a
  // file-size limit, an I/O error).
  const int backup = target_readable_ ? open_spool() : -1;
  if (target_readable_ && (backup < 0 || !copy_range(target_fd_, backup, old.st_size))) {
    error_ = errno;
    if (backup >= 0) ::close(backup);
    return false;
  }
  const bool ok = copy_range(fd_, target_fd_, size) && ::ftruncate(target_fd_, size) == 0 &&
                  ::fsync(target_fd_) == 0;
  if (!ok) {
    error_ = errno;
    if (backup >= 0 && copy_range(backup, target_fd_, old.st_size)) {
      ::ftruncate(target_fd_, old.st_size);
    }
    ::fsync(target_fd_);
  }
  if (backup >= 0) ::close(backup);
  return ok;
}

void Output::CloseFiles() {
  if (mode_ != Mode::kStdout && fd_ >= 0) ::close(fd_);
  if (target_fd_ >= 0) ::close(target_fd_);
  fd_ = -1;
  target_fd_ = -1;
  mode_ = Mode::kStdout;
}

void Output::Abandon() {
  if (mode_ == Mode::kStdout) return;
  if (mode_ == Mode::kRename) {
    SignalsBlocked blocked;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    ::unlink(temp_.c_str());
    forget_temp();
    temp_.clear();
  }
  CloseFiles();
}

Input::~Input() {
  if (owned_) ::close(fd_);
}

bool Input::Open(const std::string& operand, int stdin_fd) {
  if (operand == "-") {
    fd_ = stdin_fd;
    name_ = "standard input";
  } else {
    name_ = operand;
    fd_ = ::open(operand.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return false;
    owned_ = true;
  }
  struct stat st;
  if (::fstat(fd_, &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      errno = EISDIR;
      return false;
    }
    if (S_ISREG(st.st_mode)) {
      regular_ = true;
      size_ = static_cast<std::uint64_t>(st.st_size);
    }
  }
  return true;
}

// ---------------------------------------------------------------- context

Context::Context(const std::vector<std::string>& args, const ToolEnv& env, int out_fd, int err_fd)
    : args_(args),
      env_(env),
      out_fd_(out_fd),
      err_fd_(err_fd),
      command_(args.size() > 1 ? args[1] : "") {}

int Context::Parse(const std::vector<OptionSpec>& specs, const char* help, bool operands_needed) {
  std::vector<OptionSpec> all = specs;
  all.push_back({"--help", false, 'h'});
  all.push_back({"--version", false, 'V'});
  parsed_ = parse(
      std::span<const std::string>(args_).subspan(std::min<std::size_t>(2, args_.size())), all);
  if (!parsed_.error.empty()) return Usage(parsed_.error);
  if (parsed_.Has("--help")) return Print(std::string(help) + kManualHint);
  if (parsed_.Has("--version")) return Print(kVersionText);
  if (parsed_.operands.empty()) {
    if (operands_needed) return Usage("give at least one operand");
    parsed_.operands.push_back("-");
  }
  return -1;
}

void Context::Say(std::string_view text) const { write_all(err_fd_, text.data(), text.size()); }

void Context::Fail(const std::string& name, int error) const {
  Say("nokra: " + name + ": " + std::strerror(error) + "\n");
}

int Context::Usage(const std::string& message) const {
  Say("nokra " + command_ + ": " + message + "\nTry 'nokra " + command_ + " --help'.\n");
  return kStatusUsage;
}

int Context::Print(std::string_view text) const {
  return write_all(out_fd_, text.data(), text.size()) ? kStatusOk : kStatusFailed;
}

bool Context::OpenOutput(Output& out) const {
  if (!parsed_.Has("--output")) return true;
  const std::string path = parsed_.Get("--output", "");
  if (out.OpenFile(path)) return true;
  Fail(path, errno);
  return false;
}

int Context::Close(Output& out, bool inputs_ok) const {
  if (out.Failed()) {
    if (!out.BrokenPipe()) Fail(out.Name(), out.Error());
    out.Abandon();
    return kStatusFailed;
  }
  if (!inputs_ok) {
    out.Abandon();
    return kStatusFailed;
  }
  if (!out.Commit()) {
    Fail(out.Name(), out.Error());
    return kStatusFailed;
  }
  return kStatusOk;
}

Outcome Context::Pump(Input& in, Output& out,
                      const std::function<bool(const char*, std::size_t)>& take) {
  const bool progress =
      parsed_.Has("--progress") && env_.stderr_is_terminal && in.size() > kProgressMin;
  if (buffer_.empty()) buffer_.resize(kReadSize);
  std::uint64_t done = 0;
  int shown = -1;
  for (;;) {
    const ssize_t n = read_some(in.fd(), buffer_.data(), kReadSize);
    if (n < 0) {
      Fail(in.name(), errno);
      return Outcome::kInputFailed;
    }
    if (n == 0) break;
    if (!take(buffer_.data(), static_cast<std::size_t>(n)) || out.Failed()) {
      return Outcome::kOutputFailed;
    }
    done += static_cast<std::uint64_t>(n);
    if (progress) {
      const int percent = static_cast<int>(std::min<std::uint64_t>(100, done * 100 / in.size()));
      if (percent != shown) {
        shown = percent;
        Say("\rnokra: " + in.name() + ": " + std::to_string(percent) + "%");
      }
    }
  }
  if (progress) Say("\n");
  return Outcome::kOk;
}

int Context::ForEachInput(Output& out, const std::function<Outcome(Input&)>& each) {
  bool inputs_ok = true;
  for (const std::string& operand : parsed_.operands) {
    Input in;
    if (!in.Open(operand, env_.stdin_fd)) {
      Fail(operand, errno);
      inputs_ok = false;
      continue;
    }
    const Outcome outcome = each(in);
    if (outcome == Outcome::kInputFailed || outcome == Outcome::kStopped) inputs_ok = false;
    if (outcome == Outcome::kOutputFailed || outcome == Outcome::kStopped || out.Failed()) break;
  }
  return Close(out, inputs_ok);
}

}  // namespace nokra::tool
