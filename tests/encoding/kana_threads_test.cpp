// Kana tables: the first UTF-8 conversion of the process, made by several threads
// at once (this binary makes no other conversion before it).
#include <nokra/encoding/system.h>

#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "encoding/kana_internal.h"
#include "support/support.h"

namespace nokra::common {
namespace {

using test::Bytes;

// Several threads make the first UTF-8 conversion of the process at the same
// moment: the tables are built once and every thread sees them whole.
TEST(KanaTablesThreads, FirstUseFromSeveralThreads) {
  constexpr int kThreads = 4;
  const std::string in = test::Utf8(u"ｶﾞｷﾞﾊﾟ ＡＢ１ かな");
  const std::string want = test::Utf8(u"ガギパ AB1 かな");
  std::latch start(kThreads);
  std::vector<std::string> got(kThreads);
  std::vector<const detail::KanaTables*> tables(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      got[t] = Bytes(System::mb_convert_kana(C_String(in.c_str()), "KVa", "UTF-8"));
      tables[t] = &detail::kana_tables(true);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(want, got[t]);
    EXPECT_EQ(tables[0], tables[t]);
  }
}

}  // namespace
}  // namespace nokra::common
