// The nokra tool's input and output files and the Context's outward effects:
// messages, the -o file, reading every input, progress and the exit status.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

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

bool Output::OpenFile(const std::string& path) {
  path_ = path;
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  temp_ = dir + "." + base + ".nokra-XXXXXX";
  const int fd = ::mkostemp(temp_.data(), O_CLOEXEC);
  if (fd < 0) {
    temp_.clear();
    return false;
  }
  fd_ = fd;
  // The new file gets the mode of the one it replaces, else the usual 0666
  // less the umask (mkostemp makes it 0600).
  struct stat old;
  mode_t mode;
  if (::stat(path.c_str(), &old) == 0) {
    mode = old.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  ::fchmod(fd_, mode);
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

bool Output::BrokenPipe() const { return failed_ && error_ == EPIPE && temp_.empty(); }

bool Output::Commit() {
  if (temp_.empty()) return true;
  if (::fsync(fd_) != 0 || ::close(fd_) != 0) {
    error_ = errno;
    fd_ = -1;
    Abandon();
    return false;
  }
  fd_ = -1;
  if (::rename(temp_.c_str(), path_.c_str()) != 0) {
    error_ = errno;
    Abandon();
    return false;
  }
  temp_.clear();
  return true;
}

void Output::Abandon() {
  if (temp_.empty()) return;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  ::unlink(temp_.c_str());
  temp_.clear();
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
  parsed_ = parse(
      std::span<const std::string>(args_).subspan(std::min<std::size_t>(2, args_.size())), all);
  if (!parsed_.error.empty()) return Usage(parsed_.error);
  if (parsed_.Has("--help")) return Print(help);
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
    if (outcome == Outcome::kInputFailed) inputs_ok = false;
    if (outcome == Outcome::kOutputFailed || out.Failed()) break;
  }
  return Close(out, inputs_ok);
}

}  // namespace nokra::tool
