// Which symbolic links in shared directories may be followed.
#include "platform/shared_dir.h"

namespace nokra::platform {

bool may_follow_link(const LinkFacts& facts, std::uint32_t uid) {
  constexpr std::uint32_t kStickyOthersWrite = 01002;
  const bool shared = (facts.dir_mode & kStickyOthersWrite) == kStickyOthersWrite;
  return !shared || facts.link_owner == uid || facts.link_owner == facts.dir_owner;
}

}  // namespace nokra::platform
