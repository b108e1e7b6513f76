// nokra_GetOsVersion: the decision table row by row, every edition name, the
// text limit, and the description of the running system.
#include <nokra/system/os_version.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "support/support.h"
#include "system/os_version_internal.h"

namespace nokra {
namespace {

using detail::describe_os_version;
using detail::OsVersionRecord;
using test::Units;
using test::Utf16;

// These are the known platform_id values. The rows use 3 and 0xFFFFFFFF to show that any other
// value gives "Unknown OS" with code 13.
constexpr std::uint32_t kWin32s = 0, kWin95 = 1, kNt = 2;
constexpr bool kNoProduct = false, kProduct = true;

// service_pack is the first unit of the service-pack text, with 0 meaning none. code is the value
// describe_os_version returns.
struct RowCase {
  std::uint32_t platform, major, minor;
  char16_t service_pack;
  bool product_found;
  std::uint32_t product_type;
  const char16_t* text;
  int code;
};

// clang-format off
constexpr RowCase kRows[] = {
  {kWin32s, 3, 10, 0,   kNoProduct, 0, u"Windows 3.1",               0},
  {kWin32s, 9, 9,  0,   kProduct,   1, u"Windows 3.1",               0},  // no edition outside NT 6
  {kWin95,  4, 0,  u' ', kNoProduct, 0, u"Windows 95 OSR2",          2},
  {kWin95,  4, 0,  u'A', kNoProduct, 0, u"Windows 95",               1},
  {kWin95,  4, 0,  0,   kNoProduct, 0, u"Windows 95",                1},
  {kWin95,  4, 10, u' ', kNoProduct, 0, u"Windows 98 Second Edition", 4},
  {kWin95,  4, 10, 0,   kNoProduct, 0, u"Windows 98",                3},
  {kWin95,  4, 90, u' ', kNoProduct, 0, u"Windows Me",               5},
  {kWin95,  4, 91, 0,   kNoProduct, 0, u"Windows 98 Later",          3},
  {kWin95,  5, 0,  0,   kNoProduct, 0, u"Windows 5.0",               13},
  {kWin95,  3, 95, 0,   kNoProduct, 0, u"Windows 3.95",              13},
  {kNt,     5, 0,  0,   kNoProduct, 0, u"Windows 2000",              7},
  {kNt,     5, 1,  0,   kNoProduct, 0, u"Windows XP",                8},
  {kNt,     5, 2,  0,   kProduct,   1, u"Windows Server 2003",       9},
  {kNt,     5, 3,  0,   kNoProduct, 0, u"Windows NT 53",             6},
  {kNt,     6, 0,  0,   kProduct,   4, u"Windows Vista PRODUCT_ENTERPRISE", 10},
  {kNt,     6, 0,  0,   kNoProduct, 0, u"Windows Vista",             10},
  {kNt,     6, 1,  0,   kProduct,   1, u"Windows 7 PRODUCT_ULTIMATE", 11},
  {kNt,     6, 1,  0,   kProduct,   0x1C, u"Windows 7 Unknown(28)",  11},
  {kNt,     6, 1,  0,   kProduct,   0, u"Windows 7 Unknown(0)",      11},
  {kNt,     6, 1,  0,   kNoProduct, 0, u"Windows 7",                 11},
  {kNt,     6, 2,  0,   kProduct,   0xABCDABCD, u"Windows 7 Later PRODUCT_UNLICENSED", 11},
  {kNt,     6, 3,  0,   kNoProduct, 0, u"Windows 7 Later",           11},
  {kNt,     10, 0, 0,   kProduct,   1, u"Windows NT 100",            6},
  {kNt,     4, 0,  0,   kNoProduct, 0, u"Windows NT 40",             6},
  {kNt,     3, 51, 0,   kNoProduct, 0, u"Windows NT 351",            6},
  {3,       4, 0,  0,   kNoProduct, 0, u"Unknown OS",                13},
  {0xFFFFFFFF, 6, 1, 0, kProduct,   1, u"Unknown OS",                13},
};
// clang-format on

TEST(DescribeOsVersion, DecisionTableRows) {
  // The rows show that an edition name is added only for NT 6.x, that an unknown NT version is
  // printed as major and minor joined (3.51 gives "NT 351"), and that a Windows 95 with a blank
  // service-pack letter gives OSR2.
  for (const RowCase& c : kRows) {
    SCOPED_TRACE(testing::Message() << "platform " << c.platform << " version " << c.major << '.'
                                    << c.minor << " product " << c.product_type);
    OsVersionRecord record;
    record.platform_id = c.platform;
    record.major = c.major;
    record.minor = c.minor;
    record.service_pack_first = c.service_pack;
    record.product_found = c.product_found;
    record.product_type = c.product_type;
    // The text starts as "old" so the row shows it is overwritten, not appended to.
    C_WString text(u"old");
    EXPECT_EQ(c.code, describe_os_version(record, &text));
    EXPECT_EQ(std::u16string(c.text), Units(text));
    // A null output still yields the same code.
    EXPECT_EQ(c.code, describe_os_version(record, nullptr));
  }
}

// Types 0 and 26 sit just outside the named range 1 to 25 and get the Unknown(n) form.
TEST(DescribeOsVersion, EveryEditionName) {
  // clang-format off
  const char16_t* const kNames[] = {
    u"Unknown(0)",
    u"PRODUCT_ULTIMATE", u"PRODUCT_HOME_BASIC", u"PRODUCT_HOME_PREMIUM", u"PRODUCT_ENTERPRISE",
    u"PRODUCT_HOME_BASIC_N", u"PRODUCT_BUSINESS", u"PRODUCT_STANDARD_SERVER",
    u"PRODUCT_DATACENTER_SERVER", u"PRODUCT_SMALLBUSINESS_SERVER", u"PRODUCT_ENTERPRISE_SERVER",
    u"PRODUCT_STARTER", u"PRODUCT_DATACENTER_SERVER_CORE", u"PRODUCT_STANDARD_SERVER_CORE",
    u"PRODUCT_ENTERPRISE_SERVER_CORE", u"PRODUCT_ENTERPRISE_SERVER_IA64", u"PRODUCT_BUSINESS_N",
    u"PRODUCT_WEB_SERVER", u"PRODUCT_CLUSTER_SERVER", u"PRODUCT_HOME_SERVER",
    u"PRODUCT_STORAGE_EXPRESS_SERVER", u"PRODUCT_STORAGE_STANDARD_SERVER",
    u"PRODUCT_STORAGE_WORKGROUP_SERVER", u"PRODUCT_STORAGE_ENTERPRISE_SERVER",
    u"PRODUCT_SERVER_FOR_SMALLBUSINESS", u"PRODUCT_SMALLBUSINESS_SERVER_PREMIUM",
    u"Unknown(26)",
  };
  // clang-format on
  for (std::uint32_t type = 0; type < std::size(kNames); ++type) {
    SCOPED_TRACE(type);
    EXPECT_EQ(std::u16string(kNames[type]), Units(detail::product_name(type)));
  }
  // The type is shown as a signed number.
  EXPECT_EQ(u"Unknown(-2147483648)", Units(detail::product_name(0x80000000)));
  EXPECT_EQ(u"Unknown(-1)", Units(detail::product_name(0xFFFFFFFF)));
  // This value has its own name, unlike the other types past 25.
  EXPECT_EQ(u"PRODUCT_UNLICENSED", Units(detail::product_name(0xABCDABCD)));
}

TEST(DescribeOsVersion, OtherSystemNameIsCutTo127Units) {
  OsVersionRecord record;
  record.other_name = C_WString(std::u16string(200, u'x').c_str());
  C_WString text;
  // A record with only other_name set gives code 13, and 200 units of 'x' are cut to 127.
  EXPECT_EQ(13, describe_os_version(record, &text));
  EXPECT_EQ(std::u16string(127, u'x'), Units(text));
  // A surrogate pair cut by the limit is dropped whole.
  record.other_name = C_WString((std::u16string(126, u'x') + u"\U0001F600").c_str());
  describe_os_version(record, &text);
  EXPECT_EQ(std::u16string(126, u'x'), Units(text));
  record.other_name = C_WString(u"Plan 9 4");
  describe_os_version(record, &text);
  EXPECT_EQ(u"Plan 9 4", Units(text));
}

// The result is an empty string if the file cannot be opened or read.
std::string FirstLine(const char* path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

TEST(GetOsVersion, NamesTheRunningKernel) {
  // The kernel's own name and release, read apart from the uname call.
  const std::string expected =
      FirstLine("/proc/sys/kernel/ostype") + " " + FirstLine("/proc/sys/kernel/osrelease");
  // A size above 1 shows that at least one file was read, since the joining space alone has size
  // 1.
  ASSERT_GT(expected.size(), 1u);
  C_WString text;
  // On this platform the code is 13, with or without an output string.
  EXPECT_EQ(13, common::nokra_GetOsVersion(&text));
  EXPECT_EQ(Utf16(expected), Units(text));
  EXPECT_EQ(13, common::nokra_GetOsVersion(nullptr));
}

}  // namespace
}  // namespace nokra
