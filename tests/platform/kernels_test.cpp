// Conversion kernels and scans of every instruction-set level this machine
// runs, each against the portable level: slot by slot at every length and
// position of a breaking character, and whole conversions on random text.
#include "platform/kernels/kernels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "encoding/jis_internal.h"
#include "platform/codepage.h"
#include "support/exact_room.h"
#include "support/support.h"

namespace nokra::platform {
namespace {

using test::ExactRoom;
using test::Hex;

// All levels in ascending order; kernels_at gives null for a level that is not built or that this
// machine cannot run, and the tests skip those.
constexpr KernelLevel kLevels[] = {KernelLevel::kScalar, KernelLevel::kSse2, KernelLevel::kSsse3,
                                   KernelLevel::kAvx2, KernelLevel::kAvx512};

// A copy of the elements in a heap block of exactly their size, so that
// AddressSanitizer sees any read past them.
template <class T>
class Exact {
 public:
  // At least one element is allocated, so data() points to a real block even for empty text while
  // size() stays 0.
  explicit Exact(const std::basic_string<T>& text)
      : size_(text.size()), data_(new T[text.size() == 0 ? 1 : text.size()]) {
    // Only the elements are copied and no slack follows them, so any read past size() leaves the
    // heap block.
    if (size_ > 0) std::memcpy(data_.get(), text.data(), size_ * sizeof(T));
  }
  const T* data() const { return data_.get(); }
  std::size_t size() const { return size_; }

 private:
  // The element count, kept apart from the block because the block of an empty text holds one
  // unused element.
  std::size_t size_;
  std::unique_ptr<T[]> data_;
};

// The portable level's converters: the reference for every other level.
std::u16string Decode(unsigned code_page, const std::string& in) {
  // The reference runs at the portable level for this scope only, so the kernels under test never
  // produce their own expected output; the previous level returns when the scope ends.
  detail::ScopedKernelLevel scalar(KernelLevel::kScalar);
  // One unit of room per input byte; the converter's returned count then trims the string to what
  // it wrote.
  std::u16string out(in.size(), u'\0');
  // Empty input returns the empty string without calling the converter, so the converter never
  // sees a zero length.
  if (in.empty()) return out;
  out.resize(static_cast<std::size_t>(multi_byte_to_wide_char(
      code_page, in.data(), static_cast<int>(in.size()), out.data(), static_cast<int>(in.size()))));
  return out;
}

// used_default is passed straight to the converter; callers that do not care about the default
// character leave it null.
std::string Encode(unsigned code_page, const std::u16string& in, int* used_default = nullptr) {
  detail::ScopedKernelLevel scalar(KernelLevel::kScalar);
  // Three bytes per unit plus one: one UTF-16 unit gives at most three UTF-8 bytes, and a
  // surrogate pair (two units) gives four.
  std::string out(3 * in.size() + 1, '\0');
  out.resize(static_cast<std::size_t>(
      wide_char_to_multi_byte(code_page, in.data(), static_cast<int>(in.size()), out.data(),
                              static_cast<int>(out.size()), used_default)));
  return out;
}

// The portable level's CP932 to UTF-8 converter.
std::string Cp932ToUtf8(const std::string& in) {
  // Held at the portable level, like Decode and Encode, so it can serve as the expected side
  // against any level.
  detail::ScopedKernelLevel scalar(KernelLevel::kScalar);
  // An ExactRoom from the test support receives the converter's output; Text turns the converter's
  // result into the string.
  ExactRoom<char> room;
  return room.Text(convert_cp932_to_utf8(in.data(), in.size(), room));
}

// Each instance runs one level: forms_ is that level's table, scalar_ is the reference it is
// compared with.
class KernelLevels : public testing::TestWithParam<KernelLevel> {
 protected:
  void SetUp() override {
    forms_ = kernels_at(GetParam());
    // A skip in SetUp stops the test body from running, so every TEST_P body can use forms_
    // without checking it for null.
    if (forms_ == nullptr) GTEST_SKIP() << "level not built or not supported here";
    scalar_ = kernels_at(KernelLevel::kScalar);
  }
  const Kernels* forms_ = nullptr;
  const Kernels* scalar_ = nullptr;
};

// Instances are named by kernel_level_name, so a failure names the level that produced it.
INSTANTIATE_TEST_SUITE_P(All, KernelLevels, testing::ValuesIn(kLevels),
                         [](const testing::TestParamInfo<KernelLevel>& level) {
                           return std::string(kernel_level_name(level.param));
                         });

TEST(KernelDispatch, PicksTheWidestLevelAndTheHookSwitches) {
  ASSERT_NE(kernels_at(KernelLevel::kScalar), nullptr);
  // Ends as the last level in kLevels with a table, which is the widest this build and machine
  // run.
  KernelLevel widest = KernelLevel::kScalar;
  for (const KernelLevel level : kLevels) {
    if (kernels_at(level) != nullptr) {
      widest = level;
      // Each table must report the level it was fetched for.
      EXPECT_EQ(level, kernels_at(level)->level);
    }
  }
  // The test main may have chosen a level for the whole run.
  const KernelLevel running = kernels().level;
  {
    // Scopes nest: the inner one switches to the widest level, and leaving it must bring back the
    // portable level, not the level the run started with.
    detail::ScopedKernelLevel scalar(KernelLevel::kScalar);
    EXPECT_EQ(KernelLevel::kScalar, kernels().level);
    {
      detail::ScopedKernelLevel best(widest);
      EXPECT_EQ(widest, kernels().level);
    }
    EXPECT_EQ(KernelLevel::kScalar, kernels().level);
  }
  // After both scopes close, the level is the one the run started with.
  EXPECT_EQ(running, kernels().level);
}

// ---------------------------------------------------------------- scans

// Every length to 3 x 64 + 1, a breaking element at every position (and
// none); the start moves through the 64 offsets of a cache line as it goes.
// `check` returns what differs from the portable form, empty when nothing.
template <class T, class Check>
void ForEachBrokenText(T filler, T breaker, Check check) {
  // 0 through 193 elements, so each length covers three 64-element spans plus one.
  for (std::size_t length = 0; length <= 3 * 64 + 1; ++length) {
    // at == length places no breaker, so every length is also tried whole.
    for (std::size_t at = 0; at <= length; ++at) {
      // The start moves with length and position instead of a third loop. For example, length 5
      // with the breaker at 3 starts at offset 8, and length 64 with no breaker starts at 0.
      const std::size_t offset = (length + at) % 64;
      // Offset fillers come before the text so the block ends exactly where the scanned text ends.
      std::basic_string<T> text(offset + length, filler);
      if (at < length) text[offset + at] = breaker;
      const Exact<T> block(text);
      // Only the text after the offset is scanned; the offset elements just shift its alignment.
      const std::string differs = check(block.data() + offset, length);
      if (!differs.empty()) {
        ADD_FAILURE() << differs << " at length " << length << ", break at " << at << ", offset "
                      << offset;
        // Stops at the first difference, so one wrong kernel does not print thousands of failures.
        return;
      }
    }
  }
}

TEST_P(KernelLevels, ByteScansMatchThePortableForms) {
  struct Breaker {
    unsigned char filler, breaker;
  };
  // The breakers end an ASCII run (0x80, 0xFF), start a line (LF, CR), complete a CR LF pair
  // against CR fillers, or end a run of ESC bytes.
  for (const Breaker b : {Breaker{'a', 0x80}, Breaker{'a', 0xFF}, Breaker{'a', '\n'},
                          Breaker{'a', '\r'}, Breaker{'\r', '\n'}, Breaker{0x1B, 'a'}}) {
    SCOPED_TRACE(Hex(std::string{char(b.filler), char(b.breaker)}));
    ForEachBrokenText<unsigned char>(
        b.filler, b.breaker, [&](const unsigned char* p, std::size_t n) -> std::string {
          // Both levels get the same arguments; only agreement with the portable form is checked,
          // not a particular value.
          if (scalar_->ascii_prefix(p, n, 0x80, 0x80) != forms_->ascii_prefix(p, n, 0x80, 0x80)) {
            return "ascii_prefix";
          }
          if (scalar_->ascii_prefix(p, n, '\r', 0x1B) != forms_->ascii_prefix(p, n, '\r', 0x1B)) {
            return "ascii_prefix with stop bytes";
          }
          if (scalar_->find_line_end(p, n) != forms_->find_line_end(p, n)) return "find_line_end";
          // count_bytes counts the breaker byte itself and runs with line counting both off and
          // on, comparing every returned field.
          for (const bool lines : {false, true}) {
            const ByteCounts want = scalar_->count_bytes(p, n, b.breaker, lines);
            const ByteCounts got = forms_->count_bytes(p, n, b.breaker, lines);
            if (want.bytes != got.bytes || want.lf != got.lf ||
                want.lf_after_cr != got.lf_after_cr) {
              return "count_bytes";
            }
          }
          const Utf8Classes want = scalar_->classify_utf8(p, n);
          const Utf8Classes got = forms_->classify_utf8(p, n);
          if (want.continuation != got.continuation || want.lead != got.lead ||
              want.lead4 != got.lead4 || want.nuls != got.nuls) {
            return "classify_utf8";
          }
          // One '#' past the n units catches a store beyond them; each byte must widen to the unit
          // of the same value.
          std::u16string wide(n + 1, u'#');
          forms_->widen(p, n, wide.data());
          std::u16string expected(p, p + n);
          expected += u'#';
          if (wide != expected) return "widen: " + Hex(wide);
          return "";
        });
  }
}

TEST_P(KernelLevels, UnitScansMatchThePortableForms) {
  struct Breaker {
    char16_t filler, breaker;
  };
  // Each filler and breaker pair sits on opposite sides of a value the scans care about. 0x0A0D
  // and 0x0D0A hold LF and CR in either byte order, which the byte-based line scan must tell
  // apart.
  for (const Breaker b : {Breaker{u'a', u'\x0080'}, Breaker{u'a', u'\0'}, Breaker{u'a', u'\n'},
                          Breaker{u'\x3042', u'\r'}, Breaker{u'\x3042', u'\xD800'},
                          Breaker{u'\x0100', u'\xFF61'}, Breaker{u'\x07FF', u'\x0800'},
                          Breaker{u'\xFF9F', u'\xFFA0'}, Breaker{u'\x0A0D', u'\x0D0A'}}) {
    SCOPED_TRACE(Hex(std::u16string{b.filler, b.breaker}));
    ForEachBrokenText<char16_t>(
        b.filler, b.breaker, [&](const char16_t* p, std::size_t n) -> std::string {
          if (scalar_->ascii_prefix16(p, n) != forms_->ascii_prefix16(p, n))
            return "ascii_prefix16";
          if (scalar_->find_nul16(p, n) != forms_->find_nul16(p, n)) return "find_nul16";
          // find_line_end16 takes raw bytes but counts in units, so it gets the same n.
          const auto* bytes = reinterpret_cast<const unsigned char*>(p);
          if (scalar_->find_line_end16(bytes, n) != forms_->find_line_end16(bytes, n)) {
            return "find_line_end16";
          }
          const Utf16Classes want = scalar_->classify_utf16(p, n);
          const Utf16Classes got = forms_->classify_utf16(p, n);
          if (want.below_80 != got.below_80 || want.below_800 != got.below_800 ||
              want.surrogates != got.surrogates || want.half_width_kana != got.half_width_kana) {
            return "classify_utf16";
          }
          // Only the ASCII prefix is narrowed, so every unit handed to narrow fits in one byte.
          const std::size_t ascii = scalar_->ascii_prefix16(p, n);
          // The '#' after the prefix must survive, which shows narrow wrote exactly `ascii` bytes.
          std::string narrowed(ascii + 1, '#');
          forms_->narrow(p, ascii, reinterpret_cast<unsigned char*>(narrowed.data()));
          if (narrowed != std::string(p, p + ascii) + "#") return "narrow: " + Hex(narrowed);
          return "";
        });
  }
  // The UTF-16 line scan takes units at odd addresses too.
  const std::string odd =
      std::string(1, 'x') + test::Utf16LeBytes(std::u16string(40, u'a') + u"\n");
  const Exact<char> block(odd);
  EXPECT_EQ(40u,
            forms_->find_line_end16(reinterpret_cast<const unsigned char*>(block.data()) + 1, 41));
}

// ---------------------------------------------------------------- conversion kernels

// Characters the kernels take (`filler`, repeated) and ones they stop before
// (`breaker`): a kernel takes exactly the text before the first breaker, and
// its output for that is the portable converter's.
struct RunCase {
  // A label for the trace: the kind of text the breaker adds.
  const char* why;
  // Must convert whole by the kernel on its own; repeated 0 to 70 times.
  const char* filler;
  // The first character the kernel must not take.
  const char* breaker;
};

// UTF-8 fillers: ASCII, two and three bytes, and mixtures as in prose and markup.
constexpr RunCase kUtf8Runs[] = {
    {"four-byte character", "\xE6\x97\xA5", "\xF0\x9F\x98\x80"},
    {"stray continuation byte", "\xE3\x81\x82", "\x80"},
    {"cut three-byte character", "a\xE3\x81\x82", "\xE3\x81"},
    {"overlong three bytes", "\xC3\xA9", "\xE0\x80\xAF"},
    {"encoded surrogate",
     "\xE6\x97\xA5"
     "a",
     "\xED\xA0\x80"},
    {"byte C0", "ab\xCE\xB1", "\xC0\xAF"},
    {"byte FF", "\xEF\xBD\xB1\r\n", "\xFF"},
    {"lead byte then ASCII", "<a>\xE6\x97\xA5",
     "\xC3"
     "a"},
};

// Each text of a case: none to 70 fillers, alone or followed by the breaker
// and two fillers more; `check` takes the text and its length before the
// breaker.
template <class Check>
void ForEachRun(const RunCase& c, Check check) {
  // 0 to 70 fillers, which crosses several kernel blocks for multi-byte fillers.
  for (std::size_t chars = 0; chars <= 70; ++chars) {
    for (const bool broken : {false, true}) {
      std::string text;
      for (std::size_t i = 0; i < chars; ++i) text += c.filler;
      // Byte length of the fillers, which is where the kernel must stop when the breaker follows.
      const std::size_t before = text.size();
      // Two fillers follow the breaker, so a kernel that reads past the stop would take
      // well-formed text and show it.
      if (broken) text += std::string(c.breaker) + c.filler + c.filler;
      SCOPED_TRACE(testing::Message() << c.why << ": " << chars << " fillers, broken " << broken);
      check(text, before);
    }
  }
}

TEST_P(KernelLevels, Utf8ToUtf16TakesEverythingBeforeTheFirstStop) {
  // A level without this kernel leaves the whole converter's loop to do the work, and the
  // whole-conversion test below covers that path.
  if (forms_->utf8_to_utf16 == nullptr) GTEST_SKIP() << "no kernel: the converter's loop runs";
  for (const RunCase& c : kUtf8Runs) {
    ForEachRun(c, [&](const std::string& text, std::size_t before) {
      const Exact<char> in(text);
      const std::u16string all = Decode(kCodePageUtf8, text);
      // Eight '#' units past the full decoded size let a store beyond r.out show up below.
      std::u16string out(all.size() + 8, u'#');
      const KernelRun r = forms_->utf8_to_utf16(reinterpret_cast<const unsigned char*>(in.data()),
                                                in.size(), out.data());
      // The kernel must take every filler and stop exactly before the breaker, or take the whole
      // text when there is no breaker.
      EXPECT_EQ(before, r.in);
      // Whatever was taken must match the portable decoding of that same prefix.
      EXPECT_EQ(Hex(Decode(kCodePageUtf8, text.substr(0, r.in))), Hex(out.substr(0, r.out)));
      // Everything after r.out must still be '#'.
      EXPECT_EQ(Hex(std::u16string(out.size() - r.out, u'#')), Hex(out.substr(r.out)));
    });
  }
}

// UTF-8 straight to CP932: every stop of the UTF-16 kernel, and characters
// that have no CP932 form; fillers for each way a unit finds its code (ASCII,
// the kana page, the table).
TEST_P(KernelLevels, Utf8ToCp932TakesEverythingBeforeTheFirstStop) {
  // Skips when this level has no kernel of this kind.
  if (forms_->utf8_to_cp932 == nullptr) GTEST_SKIP() << "no kernel: the converter's loop runs";
  // The UTF-8 cases, plus three whose breakers are well-formed UTF-8 without a CP932 form, since
  // those stop only the CP932 kernel.
  std::vector<RunCase> cases(std::begin(kUtf8Runs), std::end(kUtf8Runs));
  cases.push_back({"no CP932 form after kana", "\xE3\x81\x82\xE3\x80\x82", "\xC3\xA9"});
  cases.push_back({"no CP932 form after kanji and half-width kana", "\xE6\x97\xA5\xEF\xBD\xB1<",
                   "\xE2\x82\xAC"});
  cases.push_back({"no CP932 form in the kana page", "x\xE3\x83\xBB", "\xE3\x82\x97"});
  for (const RunCase& c : cases) {
    int defaulted = 0;
    // The filler is encoded alone to see whether it needs the default character.
    Encode(kCodePage932, Decode(kCodePageUtf8, c.filler), &defaulted);
    // When it does, the kernel would stop inside the fillers and `before` would be wrong, so the
    // case is dropped here.
    if (defaulted != 0) continue;  // a filler that stops the kernel itself
    ForEachRun(c, [&](const std::string& text, std::size_t before) {
      const Exact<char> in(text);
      // Exactly the room the whole text needs: a store past it fails under
      // AddressSanitizer.
      const Exact<char> room(
          std::string(Encode(kCodePage932, Decode(kCodePageUtf8, text)).size(), '#'));
      // The const_cast is how the test writes into Exact's block, which exposes only a const
      // pointer.
      auto* out = reinterpret_cast<unsigned char*>(const_cast<char*>(room.data()));
      const KernelRun r =
          forms_->utf8_to_cp932(reinterpret_cast<const unsigned char*>(in.data()), in.size(), out);
      EXPECT_EQ(before, r.in);
      EXPECT_EQ(Hex(Encode(kCodePage932, Decode(kCodePageUtf8, text.substr(0, r.in)))),
                Hex(std::string(room.data(), room.data() + r.out)));
    });
  }
}

// A breaker at every character boundary of mixed text (ASCII, two and three
// bytes, lines), so that it falls at each offset of the kernels' blocks, and
// after a block that ended inside a character.
TEST_P(KernelLevels, Utf8KernelsStopAtABreakerAnywhere) {
  std::string mixed;
  for (int i = 0; i < 12; ++i) {
    // Every fourth piece adds Greek and CR LF instead of half-width katakana and a full stop, so
    // the widths vary along the text.
    mixed += i % 3 == 0 ? "<a href=\"x\">" : "\xE6\x97\xA5\xE6\x9C\xAC\xE3\x81\xAE";
    mixed += i % 4 == 0 ? "\xCE\xB1\xCE\xB2\r\n" : "\xEF\xBD\xB1\xE3\x80\x82";
  }
  std::vector<std::size_t> boundaries;
  for (std::size_t i = 0; i <= mixed.size(); ++i) {
    // Bytes not of the form 10xxxxxx start a character; the end of the text counts as a boundary
    // too.
    if (i == mixed.size() || (static_cast<unsigned char>(mixed[i]) & 0xC0) != 0x80) {
      boundaries.push_back(i);
    }
  }
  // A four-byte character, a stray continuation byte, a cut character and an encoded surrogate:
  // each stops both UTF-8 kernels.
  for (const char* breaker : {"\xF0\x9F\x98\x80", "\x80", "\xE3\x81", "\xED\xA0\x80"}) {
    for (const std::size_t at : boundaries) {
      // The breaker is inserted at the boundary, so the kernel must take exactly `at` bytes.
      const std::string text = mixed.substr(0, at) + breaker + mixed.substr(at);
      SCOPED_TRACE(testing::Message() << "breaker " << Hex(breaker) << " at " << at);
      const Exact<char> in(text);
      const auto* bytes = reinterpret_cast<const unsigned char*>(in.data());
      if (forms_->utf8_to_utf16 != nullptr) {
        // One unit per byte is enough room here, since no UTF-8 character gives more units than
        // bytes.
        std::u16string out(text.size(), u'#');
        const KernelRun r = forms_->utf8_to_utf16(bytes, in.size(), out.data());
        EXPECT_EQ(at, r.in);
        EXPECT_EQ(Hex(Decode(kCodePageUtf8, text.substr(0, r.in))), Hex(out.substr(0, r.out)));
      }
      if (forms_->utf8_to_cp932 != nullptr) {
        // Two CP932 bytes per input byte leave room whatever the text.
        std::string out(2 * text.size(), '#');
        const KernelRun r =
            forms_->utf8_to_cp932(bytes, in.size(), reinterpret_cast<unsigned char*>(out.data()));
        EXPECT_EQ(at, r.in);
        EXPECT_EQ(Hex(Encode(kCodePage932, Decode(kCodePageUtf8, text.substr(0, r.in)))),
                  Hex(out.substr(0, r.out)));
      }
    }
  }
}

TEST_P(KernelLevels, Utf16KernelsTakeEverythingBeforeTheFirstStop) {
  struct Case {
    const char* why;
    std::u16string filler, breaker;
    // Whether the breaker stops the UTF-8 kernel and the CP932 kernel; a breaker that stops
    // neither must pass through with the rest.
    bool stops_utf8, stops_cp932;
  };
  const Case cases[] = {
      {"lone high surrogate", u"\x65E5\x672C", u"\xD800", true, true},
      {"lone low surrogate", u"a\x3042", u"\xDC00", true, true},
      {"pair", u"\x0410\x3042", u"\xD83D\xDE00", true, true},
      {"unit without a CP932 form",
       u"\xFF71"
       u"a",
       u"\x00E9", false, true},
      {"NUL in ASCII", u"ab", std::u16string(1, u'\0'), false, false},
      {"markup", u"<b>\x65E5</b>", u"\x20AC", false, true},
  };
  for (const Case& c : cases) {
    for (std::size_t chars = 0; chars <= 70; ++chars) {
      for (const bool broken : {false, true}) {
        std::u16string text;
        for (std::size_t i = 0; i < chars; ++i) text += c.filler;
        const std::size_t before = text.size();
        // Two fillers follow the breaker, as in the UTF-8 runs, so reading past a stop shows up.
        if (broken) text += c.breaker + c.filler + c.filler;
        SCOPED_TRACE(testing::Message() << c.why << ": " << chars << " fillers, broken " << broken);
        const Exact<char16_t> in(text);
        for (const bool utf8 : {true, false}) {
          // The same text goes to both kernels; a level missing either one skips only that one.
          const auto kernel = utf8 ? forms_->utf16_to_utf8 : forms_->utf16_to_cp932;
          if (kernel == nullptr) continue;
          const unsigned cp = utf8 ? kCodePageUtf8 : kCodePage932;
          // Exactly the room the whole text needs: a store past it fails under
          // AddressSanitizer.
          const Exact<char> room(std::string(Encode(cp, text).size(), '#'));
          auto* out = reinterpret_cast<unsigned char*>(const_cast<char*>(room.data()));
          const KernelRun r = kernel(in.data(), in.size(), out);
          // An unbroken text, or a breaker this target takes, must be consumed whole.
          const bool stops = broken && (utf8 ? c.stops_utf8 : c.stops_cp932);
          EXPECT_EQ(stops ? before : text.size(), r.in) << (utf8 ? "UTF-8" : "CP932");
          // Output is compared for the taken prefix only, so a stop and a full run are checked the
          // same way.
          EXPECT_EQ(Hex(Encode(cp, text.substr(0, r.in))),
                    Hex(std::string(room.data(), room.data() + r.out)));
        }
      }
    }
  }
}

// ---------------------------------------------------------------- CP932 and EUC-JP kernels

// The portable walks between Shift_JIS and EUC-JP: the reference for the kernels.
std::string SjisToEuc(const std::string& in) {
  // The portable walk is the reference for the EUC-JP kernel.
  detail::ScopedKernelLevel scalar(KernelLevel::kScalar);
  // Two bytes per input byte plus one; the walk's returned count trims the string.
  std::string out(2 * in.size() + 1, '\0');
  // A fresh walk state for each call, so one call's state does not carry into the next.
  nokra::detail::Walk walk;
  out.resize(nokra::detail::sjis_to_euc_bytes(reinterpret_cast<const unsigned char*>(in.data()),
                                              in.size(),
                                              reinterpret_cast<unsigned char*>(out.data()), walk));
  return out;
}

std::string EucToSjis(const std::string& in) {
  detail::ScopedKernelLevel scalar(KernelLevel::kScalar);
  // One byte per input byte plus one; the returned count trims it.
  std::string out(in.size() + 1, '\0');
  out.resize(nokra::detail::euc_to_sjis_bytes(reinterpret_cast<const unsigned char*>(in.data()),
                                              in.size(),
                                              reinterpret_cast<unsigned char*>(out.data())));
  return out;
}

// One byte kernel on `text` in an exact-size block, into exactly the room its
// whole reference output needs: what it took and wrote, checked against the
// reference for that prefix.
using ByteKernel = KernelRun (*)(const unsigned char*, std::size_t, unsigned char*);

// Returns how far the kernel read, so callers can check where it stopped while this checks what it
// wrote.
std::size_t CheckByteKernel(ByteKernel kernel, const std::string& text,
                            std::string (*reference)(const std::string&)) {
  const Exact<char> in(text);
  // The reference output of the whole text sets the room, so a store past it leaves the heap
  // block.
  const Exact<char> room(std::string(reference(text).size(), '#'));
  auto* out = reinterpret_cast<unsigned char*>(const_cast<char*>(room.data()));
  const KernelRun r = kernel(reinterpret_cast<const unsigned char*>(in.data()), in.size(), out);
  // Compares against the reference for the taken prefix, not the whole text.
  EXPECT_EQ(Hex(reference(text.substr(0, r.in))),
            Hex(std::string(room.data(), room.data() + r.out)));
  return r.in;
}

// Runs of 0 to 70 fillers, alone and followed by the breaker and two more
// fillers (nothing more when `at_end`, for a breaker cut by the end):
// `check(text, broken, before)`, `before` being the bytes before the breaker.
template <class Check>
void ForEachRun(const char* why, const std::string& filler, const std::string& breaker, bool at_end,
                Check check) {
  for (std::size_t chars = 0; chars <= 70; ++chars) {
    for (const bool broken : {false, true}) {
      std::string text;
      for (std::size_t i = 0; i < chars; ++i) text += filler;
      const std::size_t before = text.size();
      // With at_end the breaker ends the text, which is how a lead byte cut by the end is tried.
      if (broken) text += breaker + (at_end ? "" : filler + filler);
      SCOPED_TRACE(testing::Message() << why << ": " << chars << " fillers, broken " << broken);
      check(text, broken, before);
      // Stops at the first failing text, so a broken kernel reports once per case.
      if (testing::Test::HasFailure()) return;
    }
  }
}

TEST_P(KernelLevels, Cp932KernelsTakeEverythingBeforeTheFirstStop) {
  struct Case {
    const char* why;
    std::string filler, breaker;
    // Whether the breaker stops the UTF-16 kernel (the UTF-8 kernel is checked against the same
    // flag) and the EUC-JP kernel.
    bool stops_utf16, stops_euc;
  };
  const Case cases[] = {
      {"undefined pair", "\x82\xA0", "\x85\x40", false, false},
      {"byte 80", "\x93\xFA\x96\x7B", "\x80", true, true},
      {"lead byte then a line end", "a\xB1", "\x81\x0A", true, true},
      {"byte A0", "\x81\x42", "\xA0", true, true},
      {"byte FD", "\x83\x41\x83\x93", "\xFD", true, true},
      {"IBM extension", "\x82\xA0", "\xFA\x40", false, true},
      {"user-defined code", "\x88\x9F", "\xF0\x40", false, true},
      {"half-width katakana and ASCII",
       "\xB1\xDF"
       "ab",
       "\xFF", true, true},
      {"after the katakana row", "\x83\x40\x83\x7E\x83\x80\x83\x96", "\x83\x97", false, false},
      {"after the hiragana row", "\x82\x9F\x82\xF1", "\x82\xF2", false, false},
      {"pair with an ASCII trail", "\x81\x5B", "\x81\x7F", true, true},
      {"lead byte cut by the end",
       "\x82\xA0"
       "a",
       "\x81", true, true},
      {"NUL", "\x82\xA0", std::string(1, '\0'), false, false},
      // Two UTF-8 bytes each: Greek and Cyrillic from the table, and row 81's
      // from the registers.
      {"Greek and Cyrillic", "\x83\x9F\x84\x46\x84\x91", "\xFE", true, true},
      {"row 81 symbols", "\x81\x7E\x81\x80\x81\xF7\x82\xA0", "\x80", true, true},
  };
  for (const Case& c : cases) {
    // A lead byte alone at the end stays there.
    ForEachRun(c.why, c.filler, c.breaker, c.breaker == "\x81",
               [&](const std::string& text, bool broken, std::size_t before) {
                 if (forms_->cp932_to_utf16 != nullptr) {
                   const Exact<char> in(text);
                   const std::u16string all = Decode(kCodePage932, text);
                   // Exactly the decoded size, so a store past the whole text's output leaves the
                   // block.
                   const Exact<char16_t> room(std::u16string(all.size(), u'#'));
                   auto* out = const_cast<char16_t*>(room.data());
                   const KernelRun r = forms_->cp932_to_utf16(
                       reinterpret_cast<const unsigned char*>(in.data()), in.size(), out);
                   EXPECT_EQ(broken && c.stops_utf16 ? before : text.size(), r.in) << "UTF-16";
                   EXPECT_EQ(Hex(Decode(kCodePage932, text.substr(0, r.in))),
                             Hex(std::u16string(out, out + r.out)));
                 }
                 if (forms_->cp932_to_utf8 != nullptr) {
                   // The UTF-8 kernel is expected to stop exactly where the UTF-16 kernel does.
                   EXPECT_EQ(broken && c.stops_utf16 ? before : text.size(),
                             CheckByteKernel(forms_->cp932_to_utf8, text, Cp932ToUtf8))
                       << "UTF-8";
                 }
                 if (forms_->cp932_to_euc != nullptr) {
                   EXPECT_EQ(broken && c.stops_euc ? before : text.size(),
                             CheckByteKernel(forms_->cp932_to_euc, text, SjisToEuc))
                       << "EUC-JP";
                 }
                 // count_cp932 has no null check, so it is compared on every text at every level.
                 const Exact<char> in(text);
                 const auto* bytes = reinterpret_cast<const unsigned char*>(in.data());
                 const Cp932Counts want = scalar_->count_cp932(bytes, in.size());
                 const Cp932Counts got = forms_->count_cp932(bytes, in.size());
                 // Each field is checked on its own, so a failure names the count that differs.
                 EXPECT_EQ(want.pairs, got.pairs);
                 EXPECT_EQ(want.ascii, got.ascii);
                 EXPECT_EQ(want.kana, got.kana);
                 EXPECT_EQ(want.nuls, got.nuls);
               });
  }
}

// Mixed CP932 text cut at every length to 3 x 64 + 1, and with a breaker at
// every character boundary up to there, one byte further along for each odd
// length, so that pairs fall across every block edge: the UTF-16 and UTF-8
// kernels take exactly the text before the breaker, into exactly the room the
// whole text needs.
TEST_P(KernelLevels, Cp932KernelsStopAtABreakerAnywhere) {
  if (forms_->cp932_to_utf16 == nullptr) GTEST_SKIP() << "no kernel: the converter's loop runs";
  // Pieces of mixed widths, so pairs land at every byte position of a block as the text repeats.
  const std::string pieces[] = {"\x93\xFA\x96\x7B\x8C\xEA",          // kanji
                                "\x82\xB1\x82\xF1",                  // hiragana
                                "\x83\x65\x83\x4C\x83\x58\x83\x67",  // katakana
                                "\x81\x42\x81\x75",                  // row 81 punctuation
                                "<p a=\"1\">",
                                "\xB1\xB2\xDF",                      // half-width katakana
                                "\x83\xBF\x84\x40",                  // Greek and Cyrillic
                                "\x87\x40\xED\x40\xFA\x5C\xF0\x40",  // NEC, IBM, user-defined
                                "\x85\x40\r\n"};                     // undefined pair
  std::string mixed;
  // Grows to at least 260 bytes, more than the longest length tried (193) plus the breaker.
  for (int i = 0; mixed.size() < 260; ++i) mixed += pieces[i % std::size(pieces)];
  for (const std::string breaker : {"\x80", "\xA0", "\xFD", "\xFF", "\x81\n"}) {
    for (std::size_t length = 0; length <= 3 * 64 + 1; ++length) {
      // A character boundary at or before `length`, a byte later for odd ones.
      std::string base = (length % 2 == 1 ? "a" : "") + mixed;
      std::vector<std::size_t> boundaries;
      // Walks whole characters. Lead bytes 81 to 9F and E0 to FC take two bytes, others one, so a
      // base starting with "\x93\xFA\x96\x7B" has boundaries 0, 2 and 4.
      for (std::size_t i = 0; i <= length && i <= base.size();) {
        boundaries.push_back(i);
        const auto b = static_cast<unsigned char>(base[i]);
        i += (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC) ? 2 : 1;
      }
      // Cut at the last boundary at or before `length`, so the base ends on a whole character.
      base.resize(boundaries.back());
      // The extra pass with k equal to the count has no breaker, and the kernel must take the
      // whole base.
      for (std::size_t k = 0; k <= boundaries.size(); ++k) {
        const bool broken = k < boundaries.size();
        const std::size_t at = broken ? boundaries[k] : base.size();
        const std::string text = broken ? base.substr(0, at) + breaker + base.substr(at) : base;
        SCOPED_TRACE(testing::Message()
                     << "breaker " << Hex(breaker) << " at " << at << " of " << base.size());
        const Exact<char> in(text);
        const auto* bytes = reinterpret_cast<const unsigned char*>(in.data());
        // Exactly the portable decoding's size of the whole text, breaker included.
        const Exact<char16_t> room16(std::u16string(Decode(kCodePage932, text).size(), u'#'));
        const KernelRun r =
            forms_->cp932_to_utf16(bytes, in.size(), const_cast<char16_t*>(room16.data()));
        EXPECT_EQ(at, r.in) << "UTF-16";
        EXPECT_EQ(Hex(Decode(kCodePage932, text.substr(0, r.in))),
                  Hex(std::u16string(room16.data(), r.out)));
        if (forms_->cp932_to_utf8 != nullptr) {
          EXPECT_EQ(at, CheckByteKernel(forms_->cp932_to_utf8, text, Cp932ToUtf8)) << "UTF-8";
        }
        // Returns at the first failure, which otherwise would repeat for every later length and
        // breaker.
        if (HasFailure()) return;
      }
    }
  }
}

// Long text, which the UTF-8 kernel decodes a stretch at a time: pairs across
// the stretches' edges (the text shifted by a byte) and a breaker on either
// side of them.
TEST_P(KernelLevels, Cp932ToUtf8TakesLongTextAcrossItsStretches) {
  if (forms_->cp932_to_utf8 == nullptr) GTEST_SKIP() << "no kernel: the converter's loop runs";
  std::string mixed;
  for (int i = 0; mixed.size() < 5000; ++i) {
    // The pieces are 5 and 9 bytes long, so pairs fall at shifting offsets along the text.
    mixed += i % 7 == 0 ? "<a>\r\n" : "\x93\xFA\x96\x7B\x82\xCC\x83\x65\xB1";
  }
  // Shifts of 0 to 2 bytes move every pair across each edge of a stretch.
  for (const std::size_t shift : {0, 1, 2}) {
    const std::string base = std::string(shift, 'a') + mixed;
    // Without a breaker the kernel must take the whole text, whatever its length.
    EXPECT_EQ(base.size(), CheckByteKernel(forms_->cp932_to_utf8, base, Cp932ToUtf8));
    // Positions on either side of 2048 and 4096, where stretch edges fall for the tested shifts.
    for (const std::size_t at : {2046, 2047, 2048, 2049, 4095, 4096, 4097}) {
      // The breaker on the character boundary at or before `at`.
      std::size_t boundary = 0;
      // Steps over whole characters, so `boundary` is the last character start at or before `at`.
      for (std::size_t i = 0; i <= at;) {
        boundary = i;
        const auto b = static_cast<unsigned char>(base[i]);
        i += (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC) ? 2 : 1;
      }
      SCOPED_TRACE(testing::Message() << "shift " << shift << ", breaker at " << boundary);
      // 0x80 stops the UTF-8 kernel, so it must take exactly the bytes before it.
      const std::string text = base.substr(0, boundary) + "\x80" + base.substr(boundary);
      EXPECT_EQ(boundary, CheckByteKernel(forms_->cp932_to_utf8, text, Cp932ToUtf8));
    }
  }
}

TEST_P(KernelLevels, EucKernelTakesEverythingBeforeTheFirstStop) {
  // Skips when this level has no EUC-JP to CP932 kernel.
  if (forms_->euc_to_cp932 == nullptr) GTEST_SKIP() << "no kernel: the converter's loop runs";
  struct Case {
    const char* why;
    std::string filler, breaker;
  };
  const Case cases[] = {
      {"JIS X 0212", "\xA4\xA2", "\x8F\xA2\xAF"},
      {"broken pair", "\xC6\xFC\xCB\xDC",
       "\xA4"
       "a"},
      {"single shift without katakana",
       "\x8E\xB1"
       "a",
       "\x8E\xE0"},
      {"byte 80", "a\r\n\xA1\xA1", "\x80"},
      {"byte FF", "\xFE\xFE", "\xFF"},
      {"pair cut by the end", "\xB0\xA1", "\xB0"},
  };
  for (const Case& c : cases) {
    // Only the "\xB0" breaker is placed at the end, as a pair cut by the end of the text.
    ForEachRun(c.why, c.filler, c.breaker, c.breaker == "\xB0",
               [&](const std::string& text, bool broken, std::size_t before) {
                 // The kernel must stop before every breaker in this table and take unbroken text
                 // whole.
                 EXPECT_EQ(broken ? before : text.size(),
                           CheckByteKernel(forms_->euc_to_cp932, text, EucToSjis));
               });
  }
}

// Every pair of bytes after a lead byte 80-FF, once at the start of a block
// and once across its end, through the whole converters: the arithmetic of
// each row against the tables and the portable walks.
TEST_P(KernelLevels, EveryTwoBytesConvertAsThePortableLevel) {
  // 128 × 256 × 2 texts, each run through all four converters.
  for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
    for (unsigned trail = 0; trail <= 0xFF; ++trail) {
      // At 63 the pair straddles the 64-byte edge; at 0 it starts a block.
      for (const std::size_t at : {std::size_t{0}, std::size_t{63}}) {
        // A hiragana character (82 A0 in CP932, A4 A2 in EUC-JP) follows the pair, so the
        // converters always see a character after it.
        std::string text = std::string(at, 'a') + char(lead) + char(trail) + "\x82\xA0";
        const std::string euc = std::string(at, 'a') + char(lead) + char(trail) + "\xA4\xA2";
        // The expected values are computed before the level switch below; each helper pins the
        // portable level for its own call.
        const std::u16string want = Decode(kCodePage932, text);
        const std::string want_utf8 = Cp932ToUtf8(text);
        const std::string want_euc = SjisToEuc(text);
        const std::string want_sjis = EucToSjis(euc);
        // The tested level holds for the rest of this iteration and is dropped at the end of the
        // body.
        detail::ScopedKernelLevel level(GetParam());
        ExactRoom<char16_t> room;
        const std::size_t n = convert_cp932_to_utf16(text.data(), text.size(), room);
        ExactRoom<char> room8;
        const std::string got_utf8 =
            room8.Text(convert_cp932_to_utf8(text.data(), text.size(), room8));
        // The same room as SjisToEuc, so the two outputs can be compared directly.
        std::string got_euc(2 * text.size() + 1, '\0');
        std::string got_sjis(euc.size() + 1, '\0');
        nokra::detail::Walk walk;
        got_euc.resize(nokra::detail::sjis_to_euc_bytes(
            reinterpret_cast<const unsigned char*>(text.data()), text.size(),
            reinterpret_cast<unsigned char*>(got_euc.data()), walk));
        got_sjis.resize(nokra::detail::euc_to_sjis_bytes(
            reinterpret_cast<const unsigned char*>(euc.data()), euc.size(),
            reinterpret_cast<unsigned char*>(got_sjis.data())));
        // All four results are compared in one test, so one failure reports every converter for
        // that pair.
        if (Hex(want) != Hex(room.Text(n)) || want_utf8 != got_utf8 || want_euc != got_euc ||
            want_sjis != got_sjis) {
          ADD_FAILURE() << "bytes " << Hex(std::string{char(lead), char(trail)}) << " at " << at
                        << ": UTF-16 " << Hex(room.Text(n)) << " for " << Hex(want) << ", UTF-8 "
                        << Hex(got_utf8) << " for " << Hex(want_utf8) << ", EUC-JP " << Hex(got_euc)
                        << " for " << Hex(want_euc) << ", from EUC-JP " << Hex(got_sjis) << " for "
                        << Hex(want_sjis);
          // Returns at the first differing pair, which would otherwise be reported for many of the
          // 65,536 pairs.
          return;
        }
      }
    }
  }
}

// ---------------------------------------------------------------- whole conversions

// Random text from pieces that the kernels and the converters' loops treat
// differently, ill-formed ones included.
std::string RandomBytes(std::mt19937& random, bool sjis) {
  // Well-formed pieces of one to four bytes next to stray, cut, overlong, surrogate and
  // out-of-range sequences, and a NUL.
  static const std::string kUtf8Pieces[] = {"a",
                                            "<tag attr=\"v\">",
                                            "\r\n",
                                            "\xC3\xA9",
                                            "\xE3\x81\x82",
                                            "\xE6\x97\xA5\xE6\x9C\xAC",
                                            "\xEF\xBD\xB1",
                                            "\xF0\x9F\x98\x80",
                                            "\x80",
                                            "\xE3\x81",
                                            "\xED\xA0\x80",
                                            "\xC0\xAF",
                                            "\xFF",
                                            "\xE0\x80\x80",
                                            "\xF4\x90\x80\x80",
                                            std::string(1, '\0')};
  // Pairs, half-width katakana and ASCII next to undefined pairs, bad trail bytes, lone lead
  // bytes, bytes 80, A0 and FD, and a NUL.
  static const std::string kSjisPieces[] = {"a",
                                            "<tag attr=\"v\">",
                                            "\r\n",
                                            "\x82\xA0",
                                            "\x93\xFA\x96\x7B",
                                            "\xB1",
                                            "\x85\x40",
                                            "\x81\x0A",
                                            "\x80",
                                            "\xA0",
                                            "\xFD",
                                            "\x81",
                                            "\x87\x40",
                                            "\xFA\x40",
                                            "\xEE\xEC",
                                            std::string(1, '\0')};
  std::string text;
  // 0 to 159 picks, so empty text comes up too.
  const std::size_t pieces = random() % 160;
  for (std::size_t i = 0; i < pieces; ++i) {
    // Long runs of one piece, as real text has, and single changes.
    const std::size_t repeat = random() % 4 == 0 ? random() % 40 : 1;
    const std::string& piece = sjis ? kSjisPieces[random() % std::size(kSjisPieces)]
                                    : kUtf8Pieces[random() % std::size(kUtf8Pieces)];
    for (std::size_t r = 0; r < repeat; ++r) text += piece;
  }
  return text;
}

std::u16string RandomUnits(std::mt19937& random) {
  // Units with and without CP932 forms, surrogate pairs and lone surrogates.
  static const char16_t* const kPieces[] = {u"a",      u"<tag>",        u"\r\n",   u"\x00E9",
                                            u"\x3042", u"\x65E5\x672C", u"\xFF71", u"\xD83D\xDE00",
                                            u"\xD800", u"\xDC00",       u"\x20AC", u"\x2460",
                                            u"\xFFE5", u"\x0410"};
  std::u16string text;
  const std::size_t pieces = random() % 160;
  for (std::size_t i = 0; i < pieces; ++i) {
    const std::size_t repeat = random() % 4 == 0 ? random() % 40 : 1;
    const char16_t* piece = kPieces[random() % std::size(kPieces)];
    for (std::size_t r = 0; r < repeat; ++r) text += piece;
  }
  return text;
}

TEST_P(KernelLevels, WholeConversionsMatchThePortableLevel) {
  // A fixed seed keeps the rounds the same from run to run, so a failing round number can be
  // traced again.
  std::mt19937 random(26);
  for (int round = 0; round < 600; ++round) {
    const std::string utf8 = RandomBytes(random, false);
    const std::string sjis = RandomBytes(random, true);
    const std::u16string units = RandomUnits(random);
    SCOPED_TRACE(testing::Message() << "round " << round);
    const std::u16string want_utf8 = Decode(kCodePageUtf8, utf8);
    const std::u16string want_sjis = Decode(kCodePage932, sjis);
    // Starts at -1, so the reference must set it; only zero against non-zero is compared with the
    // tested converter.
    int want_default = -1;
    const std::string want_cp932 = Encode(kCodePage932, units, &want_default);
    const std::string want_back = Encode(kCodePageUtf8, units);
    bool want_utf8_default = false;
    std::string want_utf8_cp932;
    std::string want_sjis_utf8;
    {
      // The two direct converters have no wrapper that pins the level, so this scope makes them
      // references.
      detail::ScopedKernelLevel scalar(KernelLevel::kScalar);
      ExactRoom<char> a, b;
      want_utf8_cp932 =
          a.Text(convert_utf8_to_cp932(utf8.data(), utf8.size(), a, &want_utf8_default));
      want_sjis_utf8 = b.Text(convert_cp932_to_utf8(sjis.data(), sjis.size(), b));
    }
    // Every converter below runs at the tested level until the round ends.
    detail::ScopedKernelLevel level(GetParam());
    const Exact<char> utf8_in(utf8), sjis_in(sjis);
    const Exact<char16_t> units_in(units);
    ExactRoom<char16_t> w1, w2;
    ExactRoom<char> c1, c2, c3, c4;
    EXPECT_EQ(Hex(want_utf8),
              Hex(w1.Text(convert_utf8_to_utf16(utf8_in.data(), utf8_in.size(), w1))))
        << Hex(utf8);
    EXPECT_EQ(Hex(want_sjis),
              Hex(w2.Text(convert_cp932_to_utf16(sjis_in.data(), sjis_in.size(), w2))))
        << Hex(sjis);
    // Reused for both CP932 conversions; each call sets it before it is compared.
    bool defaulted = false;
    EXPECT_EQ(
        Hex(want_cp932),
        Hex(c1.Text(convert_utf16_to_cp932(units_in.data(), units_in.size(), c1, &defaulted))))
        << Hex(units);
    EXPECT_EQ(want_default != 0, defaulted);
    EXPECT_EQ(Hex(want_back),
              Hex(c2.Text(convert_utf16_to_utf8(units_in.data(), units_in.size(), c2))))
        << Hex(units);
    EXPECT_EQ(Hex(want_utf8_cp932),
              Hex(c3.Text(convert_utf8_to_cp932(utf8_in.data(), utf8_in.size(), c3, &defaulted))))
        << Hex(utf8);
    EXPECT_EQ(want_utf8_default, defaulted);
    EXPECT_EQ(Hex(want_sjis_utf8),
              Hex(c4.Text(convert_cp932_to_utf8(sjis_in.data(), sjis_in.size(), c4))))
        << Hex(sjis);
    // The code-page functions, with room to spare and with exactly enough.
    std::u16string wide(utf8.size(), u'#');
    // Skipped for empty input, as in Decode.
    if (!utf8.empty()) {
      const int n =
          multi_byte_to_wide_char(kCodePageUtf8, utf8_in.data(), static_cast<int>(utf8_in.size()),
                                  wide.data(), static_cast<int>(wide.size()));
      EXPECT_EQ(Hex(want_utf8), Hex(wide.substr(0, static_cast<std::size_t>(n))));
    }
    if (!units.empty()) {
      // Exactly the reference's length, so any extra byte leaves the heap block.
      const Exact<char> room(std::string(want_cp932.size(), '#'));
      int used = -1;
      const int n = wide_char_to_multi_byte(
          kCodePage932, units_in.data(), static_cast<int>(units_in.size()),
          const_cast<char*>(room.data()), static_cast<int>(room.size()), &used);
      EXPECT_EQ(Hex(want_cp932), Hex(std::string(room.data(), static_cast<std::size_t>(n))));
      // The reported default flag must equal the portable level's.
      EXPECT_EQ(want_default, used);
    }
    // Stops after the first failing round, whose number the trace shows.
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace nokra::platform
