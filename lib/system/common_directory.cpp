// The current directory, directory creation, the file test and sleeping.
#include <nokra/system/nokra_common.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/directory.h"
#include "platform/path.h"

namespace nokra::common {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// The last separator before `end` at index 2 or later (a leading "/" or "\\"
// is a root, not a parent to create), or npos.
std::size_t cut_before(const std::string& path, std::size_t end) {
  for (std::size_t i = end; i-- > 2;) {
    if (is_separator(path[i])) return i;
  }
  return std::string::npos;
}

}  // namespace

int nokra_IsLittleEndian() {
  const std::uint16_t probe = 1;
  return *reinterpret_cast<const unsigned char*>(&probe) == 1 ? 1 : 0;
}

C_WString nokra_GetCurrentDirectory() {
  std::string path;
  if (!platform::current_directory(path)) return C_WString();
  return platform::from_path_bytes(path);
}

int nokra_CreateDirectory(const C_WString& path, int /*mode*/) {
  std::string target;
  if (!platform::to_utf8_path(path, target)) return 0;
  // "a/b/" names the directory "a/b"; without this, the last step below would
  // find "a/b" already made by the step before it.
  while (target.size() > 1 && is_separator(target.back())) target.pop_back();

  if (platform::make_directory(target.c_str()) == 0) return 1;
  if (errno == EEXIST) return 0;

  // Walk back to the longest parent that exists or can be made, then make the
  // levels below it in order. Each cut becomes "/" on the way down.
  std::vector<std::size_t> cuts;
  std::string prefix;
  for (std::size_t end = target.size();;) {
    const std::size_t cut = cut_before(target, end);
    if (cut == std::string::npos) return 0;
    cuts.push_back(cut);
    target[cut] = '/';
    prefix.assign(target, 0, cut);
    // An existing parent (made meanwhile by another caller) is as good as one
    // made here; if it is a file, the next level fails and so does the result.
    if (platform::make_directory(prefix.c_str()) == 0 || errno == EEXIST) break;
    end = cut;
  }
  for (std::size_t k = cuts.size() - 1; k > 0; --k) {
    prefix.assign(target, 0, cuts[k - 1]);
    platform::make_directory(prefix.c_str());
  }
  // The result is whether this call made the directory itself: only then may
  // a caller that uses it as a lock believe it holds it.
  return platform::make_directory(target.c_str()) == 0 ? 1 : 0;
}

int nokra_IsExistFile(const C_WString& path) {
  std::string name;
  if (!platform::to_utf8_path(path, name)) return 0;
  return platform::is_readable_file(name.c_str()) ? 1 : 0;
}

void nokra_sleep_millis(unsigned long millis) {
  // unsigned long is wider than the platform's 32-bit count.
  while (millis > UINT32_MAX) {
    platform::sleep_ms(UINT32_MAX);
    millis -= UINT32_MAX;
  }
  platform::sleep_ms(static_cast<std::uint32_t>(millis));
}

}  // namespace nokra::common
