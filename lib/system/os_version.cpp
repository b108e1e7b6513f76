// The operating-system description: the decision table over a version record,
// and the record of the running system.
#include <nokra/encoding/system.h>
#include <nokra/system/os_version.h>

#include <cstdint>
#include <iterator>
#include <string>

#include "platform/os_info.h"
#include "system/os_version_internal.h"

namespace nokra::detail {
namespace {

// Upper bound, in UTF-16 units, on the description that describe_os_version hands out; longer
// descriptions are shortened to about this many units.
constexpr int kMaxTextUnits = 127;

// Edition names by product type, from 1.
// clang-format off
constexpr const char16_t* kProductNames[] = {
  u"PRODUCT_ULTIMATE",                      //  1
  u"PRODUCT_HOME_BASIC",                    //  2
  u"PRODUCT_HOME_PREMIUM",                  //  3
  u"PRODUCT_ENTERPRISE",                    //  4
  u"PRODUCT_HOME_BASIC_N",                  //  5
  u"PRODUCT_BUSINESS",                      //  6
  u"PRODUCT_STANDARD_SERVER",               //  7
  u"PRODUCT_DATACENTER_SERVER",             //  8
  u"PRODUCT_SMALLBUSINESS_SERVER",          //  9
  u"PRODUCT_ENTERPRISE_SERVER",             // 10
  u"PRODUCT_STARTER",                       // 11
  u"PRODUCT_DATACENTER_SERVER_CORE",        // 12
  u"PRODUCT_STANDARD_SERVER_CORE",          // 13
  u"PRODUCT_ENTERPRISE_SERVER_CORE",        // 14
  u"PRODUCT_ENTERPRISE_SERVER_IA64",        // 15
  u"PRODUCT_BUSINESS_N",                    // 16
  u"PRODUCT_WEB_SERVER",                    // 17
  u"PRODUCT_CLUSTER_SERVER",                // 18
  u"PRODUCT_HOME_SERVER",                   // 19
  u"PRODUCT_STORAGE_EXPRESS_SERVER",        // 20
  u"PRODUCT_STORAGE_STANDARD_SERVER",       // 21
  u"PRODUCT_STORAGE_WORKGROUP_SERVER",      // 22
  u"PRODUCT_STORAGE_ENTERPRISE_SERVER",     // 23
  u"PRODUCT_SERVER_FOR_SMALLBUSINESS",      // 24
  u"PRODUCT_SMALLBUSINESS_SERVER_PREMIUM",  // 25
};
// clang-format on
static_assert(std::size(kProductNames) == 25);

// The one product type outside 1 to 25 that product_name gives a name of its own,
// "PRODUCT_UNLICENSED", instead of "Unknown(n)".
constexpr std::uint32_t kProductUnlicensed = 0xABCDABCD;

// The 95 family marks its second releases with a service-pack text that
// starts with a space.
bool is_second_release(const OsVersionRecord& record) { return record.service_pack_first == u' '; }

// The name of a major-6 NT version, followed by its edition when known.
C_WString with_edition(const char16_t* version, const OsVersionRecord& record) {
  C_WString text(version);
  // The edition is added after a space only when the lookup gave a type: type 1 with "Windows 7"
  // gives "Windows 7 PRODUCT_ULTIMATE", and without a type the text stays "Windows 7".
  if (record.product_found) {
    text += u" ";
    text += product_name(record.product_type);
  }
  return text;
}

// Fills `text` and returns the version code chosen by platform, major and minor: Win32s 0, the 95
// family 1 to 5 (13 for a major other than 4), NT 6 to 11, and 13 for every other platform.
int describe(const OsVersionRecord& record, C_WString& text) {
  const int major = static_cast<int>(record.major);
  const int minor = static_cast<int>(record.minor);
  switch (record.platform_id) {
    case kPlatformWin32s:
      text = u"Windows 3.1";
      return 0;
    case kPlatformWindows:
      // A 95-family major other than 4 is shown by its numbers, e.g. 5.0 as "Windows 5.0", and
      // gets the same code 13 as an unknown system.
      if (record.major != 4) {
        text = C_WString::Stringf(u"Windows %d.%d", major, minor);
        return 13;
      }
      switch (record.minor) {
        case 0:
          // A service-pack text starting with a space turns minor 0 into "Windows 95 OSR2" with
          // code 2, and minor 10 into Second Edition with code 4.
          text = is_second_release(record) ? u"Windows 95 OSR2" : u"Windows 95";
          return is_second_release(record) ? 2 : 1;
        case 10:
          text = is_second_release(record) ? u"Windows 98 Second Edition" : u"Windows 98";
          return is_second_release(record) ? 4 : 3;
        case 90:
          text = u"Windows Me";
          return 5;
        default:
          // Any minor other than 0, 10 and 90 counts as a later 98 and shares plain 98's code 3.
          text = u"Windows 98 Later";
          return 3;
      }
    case kPlatformNt:
      // Minor is unsigned, so minor <= 2 keeps the index inside kNames; 5.1 gives "Windows XP" and
      // code 7 + 1 = 8.
      if (record.major == 5 && record.minor <= 2) {
        constexpr const char16_t* kNames[] = {u"Windows 2000", u"Windows XP",
                                              u"Windows Server 2003"};
        text = kNames[record.minor];
        return 7 + static_cast<int>(record.minor);
      }
      if (record.major == 6) {
        if (record.minor == 0) {
          text = with_edition(u"Windows Vista", record);
          return 10;
        }
        // Every 6.x minor above 1 is "Windows 7 Later"; it shares code 11 with 6.1.
        text = with_edition(record.minor == 1 ? u"Windows 7" : u"Windows 7 Later", record);
        return 11;
      }
      // No separator between the numbers: NT 4.0 reads "Windows NT 40".
      text = C_WString::Stringf(u"Windows NT %d%d", major, minor);
      // This also catches NT 5 with a minor above 2 and majors other than 5 and 6: 10.0 reads
      // "Windows NT 100", code 6.
      return 6;
    default:
      // A non-empty other_name is used as it stands; an empty one gives "Unknown OS".
      text = record.other_name.Empty() ? C_WString(u"Unknown OS") : record.other_name;
      return 13;
  }
}

}  // namespace

C_WString product_name(std::uint32_t type) {
  // Types 1 to 25 index the table at type - 1: 25 gives "PRODUCT_SMALLBUSINESS_SERVER_PREMIUM",
  // while 0 and 26 give "Unknown(0)" and "Unknown(26)".
  if (type >= 1 && type <= std::size(kProductNames)) return kProductNames[type - 1];
  if (type == kProductUnlicensed) return u"PRODUCT_UNLICENSED";
  return C_WString::Stringf(u"Unknown(%d)", static_cast<int>(type));
}

int describe_os_version(const OsVersionRecord& record, C_WString* text) {
  C_WString description;
  // The description is always built whole, so the code is the same whether or not `text` is null.
  const int code = describe(record, description);
  if (text != nullptr) {
    int length = description.Length();
    // Only descriptions longer than 127 units are shortened; shorter ones are copied out
    // unchanged.
    if (length > kMaxTextUnits) {
      length = kMaxTextUnits;
      // Never leave half of a surrogate pair at the end.
      const char16_t last = description.GetString()[length - 1];
      // A high surrogate (0xD800 to 0xDBFF) in the last kept unit is dropped along with the pair
      // it begins.
      if (last >= 0xD800 && last <= 0xDBFF) --length;
      description = description.SubString(0, length - 1);
    }
    *text = description;
  }
  return code;
}

}  // namespace nokra::detail

namespace nokra::common {

int nokra_GetOsVersion(C_WString* text) {
  detail::OsVersionRecord record;
  // Platform "other" selects describe's default branch: the text is the system's name and release,
  // and the code is always 13.
  record.platform_id = detail::kPlatformOther;
  std::string name;
  // When the lookup fails, other_name stays empty and the text becomes "Unknown OS".
  if (platform::system_name_and_release(name)) {
    record.other_name = System::_utf8_to_utf16(name.data(), static_cast<int>(name.size()));
  }
  return detail::describe_os_version(record, text);
}

}  // namespace nokra::common
