// The private directory's place and checks, and the lock-name encoding.
#include <cstddef>

#include "platform/named_lock.h"
#include "platform/path.h"

namespace nokra::platform {
namespace {

// Hex digits per path component: 100 name bytes, far below every file
// system's 255-byte limit once the suffix is added.
constexpr std::size_t kComponentDigits = 200;

// UTF-8 of the units; a surrogate without its partner is encoded as if it
// were a character, so the mapping stays one-to-one on every unit sequence.
std::string name_bytes(std::u16string_view name) {
  std::string bytes;
  bytes.reserve(name.size() * 3);
  for (std::size_t i = 0; i < name.size(); ++i) {
    std::uint32_t code = name[i];
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 &&
        name[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (name[i + 1] - 0xDC00u);
      ++i;
    }
    append_utf8(bytes, code);
  }
  return bytes;
}

}  // namespace

std::string private_dir_path(const char* runtime_dir, const DirFacts* runtime_facts,
                             std::uint32_t uid) {
  // A runtime directory that is missing, another user's or open to others
  // would make every lock fail or be watched; the per-user directory under
  // /tmp serves instead, with the same checks.
  if (runtime_dir != nullptr && runtime_dir[0] == '/' && runtime_facts != nullptr &&
      is_private_dir(*runtime_facts, uid)) {
    std::string path(runtime_dir);
    while (!path.empty() && path.back() == '/') path.pop_back();
    return path + "/nokra";
  }
  return "/tmp/nokra-" + std::to_string(uid);
}

bool is_private_dir(const DirFacts& facts, std::uint32_t uid) {
  return facts.is_directory && facts.owner == uid && (facts.mode & 022) == 0;
}

std::vector<std::string> lock_file_components(std::u16string_view name) {
  if (name.empty() || name.size() > kMaxLockNameUnits) return {};
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char byte : name_bytes(name)) {
    const auto value = static_cast<unsigned char>(byte);
    hex += kDigits[value >> 4];
    hex += kDigits[value & 0x0F];
  }
  // Directories and the file carry different suffixes, so a name whose hex
  // ends where another's directory part ends can't collide with it.
  std::vector<std::string> parts{"mutex"};
  std::size_t at = 0;
  while (hex.size() - at > kComponentDigits) {
    parts.push_back(hex.substr(at, kComponentDigits) + ".d");
    at += kComponentDigits;
  }
  parts.push_back(hex.substr(at) + ".lock");
  return parts;
}

}  // namespace nokra::platform
