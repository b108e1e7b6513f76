// Storage, assignment, comparison, conversion and formatting of the string classes.
#include <nokra/encoding/system.h>
#include <nokra/strings/c_string.h>

#include <cstring>
#include <string>

#include "strings/string_access_internal.h"
#include "support/support.h"

namespace nokra {
namespace {

using detail::StringAccess;
using test::Hex;

int CapacityOf(C_String& s) { return StringAccess::storage(s).capacity; }
int CapacityOf(C_WString& s) { return StringAccess::storage(s).capacity; }

// 31 bytes still fit inline with capacity 0, while 32 bytes move to a heap buffer of 288; after
// that, shorter text and Clear both reuse that same buffer rather than going back inline.
TEST(CString, ShortTextStaysInlineAndHeapBufferIsKept) {
  C_String s;
  s = std::string(31, 'a').c_str();
  EXPECT_EQ(31, s.Length());
  EXPECT_EQ(0, CapacityOf(s));
  s = std::string(32, 'b').c_str();
  EXPECT_EQ(288, CapacityOf(s));
  // The heap address is saved so the next checks can prove that assigning ten bytes wrote into the
  // same block.
  const char* heap = s.GetString();
  s = "0123456789";
  EXPECT_EQ(288, CapacityOf(s));
  EXPECT_EQ(heap, s.GetString());
  EXPECT_EQ(C_String("0123456789"), s);
  // Clear empties the text but keeps the buffer, and still writes a terminator at index 0, so
  // GetString stays a valid empty C string.
  s.Clear();
  EXPECT_TRUE(s.Empty());
  EXPECT_EQ(288, CapacityOf(s));
  EXPECT_EQ('\0', s.GetString()[0]);
}

// _appendchar returns the new length after each byte; the append at i == 31 is the 32nd byte, the
// first that no longer fits inline.
TEST(CString, AppendCharCrossesToHeap) {
  C_String s;
  std::string expected;
  for (int i = 0; i < 40; ++i) {
    const char c = static_cast<char>('a' + i % 26);
    ASSERT_EQ(i + 1, s._appendchar(c));
    expected += c;
    if (i == 31) {
      EXPECT_EQ(31 + 257, CapacityOf(s));  // length before the byte + 257
    }
  }
  EXPECT_EQ(expected, test::Bytes(s));
  EXPECT_EQ('\0', s.GetString()[40]);
}

// _reserve returns 1 only when it allocates: a request of 32 is met inline, 100 allocates exactly
// 100, and a later request of 50 neither shrinks nor reallocates.
TEST(CString, Reserve) {
  C_String s("abc");
  EXPECT_EQ(0, s._reserve(32));
  EXPECT_EQ(0, CapacityOf(s));
  EXPECT_EQ(1, s._reserve(100));
  EXPECT_EQ(100, CapacityOf(s));
  EXPECT_EQ(C_String("abc"), s);
  EXPECT_EQ(0, s._reserve(50));
  EXPECT_EQ(100, CapacityOf(s));
}

// Here the source of the append is the destination itself; the 300-byte case is on the heap and
// the two-byte case stays inline, going "ab", "abab", "abababab".
TEST(CString, AppendToItselfDoubles) {
  const std::string text(300, 'x');
  C_String s(text.c_str());
  s += s;
  EXPECT_EQ(text + text, test::Bytes(s));
  C_String small("ab");
  small += small;
  small += small;
  EXPECT_EQ("abababab", test::Bytes(small));
}

// Integers are written in decimal with a leading minus, so 42, then -7, then 'z' give "42-7z";
// appending the char '\0' adds nothing and the length stays 5.
TEST(CString, NumbersAndCharacters) {
  C_String s;
  s = 42;
  EXPECT_EQ(C_String("42"), s);
  s += -7;
  s += 'z';
  EXPECT_EQ(C_String("42-7z"), s);
  s += '\0';
  EXPECT_EQ(5, s.Length());
  EXPECT_EQ(C_String("a1"), C_String("a") + 1);
  EXPECT_EQ(C_String("ab"), C_String("a") + 'b');
}

// Each null operand is a no-op: assignment and += keep "keep", the text never equals null, and +
// returns a copy of the left side.
TEST(CString, NullOperands) {
  C_String s("keep");
  s = static_cast<const char*>(nullptr);
  s += static_cast<const char*>(nullptr);
  EXPECT_EQ(C_String("keep"), s);
  EXPECT_FALSE(s == static_cast<const char*>(nullptr));
  EXPECT_TRUE(s != static_cast<const char*>(nullptr));
  EXPECT_EQ(C_String("keep"), s + static_cast<const char*>(nullptr));
  EXPECT_TRUE(C_String(static_cast<const char*>(nullptr)).Empty());
}

// SetBytes stores all five bytes including the NUL and Length counts them, but + copies the left
// operand only up to its first NUL, so "ab\0cd" + "x" gives "abx".
TEST(CString, ConcatenationStopsAtFirstNul) {
  C_String with_nul;
  ASSERT_TRUE(with_nul.SetBytes("ab\0cd", 0, 5, 5));
  EXPECT_EQ(5, with_nul.Length());
  EXPECT_EQ("ab", test::Bytes(with_nul + "x").substr(0, 2));
  EXPECT_EQ(C_String("abx"), with_nul + "x");
  EXPECT_EQ(C_String(std::string(40, 'q').c_str()) + "r", C_String((std::string(40, 'q') + "r").c_str()));
  EXPECT_TRUE((C_String() + "").Empty());
}

// The relational operators put "\x82\xA0" after "a", as unsigned bytes would, while CompareTo puts
// it first. CompareTo gives the difference at the first differing byte, or the length difference
// when one text is a prefix of the other: "abc" against empty text gives 3, "ab" against "ac"
// gives 'b' - 'c' = -1.
TEST(CString, Ordering) {
  const C_String high("\x82\xA0");
  const C_String low("a");
  EXPECT_TRUE(low < high);
  EXPECT_TRUE(high > low);
  EXPECT_LT(high.CompareTo(low), 0);  // signed bytes for CompareTo
  EXPECT_EQ(3, C_String("abc").CompareTo(C_String()));
  EXPECT_EQ(-2, C_String().CompareTo(C_String("ab")));
  EXPECT_EQ(0, C_String().CompareTo(C_String()));
  EXPECT_EQ(-1, C_String("ab").CompareTo(C_String("abc")));
  EXPECT_EQ(1, C_String("abc").CompareTo(C_String("ab")));
  EXPECT_EQ('b' - 'c', C_String("ab").CompareTo(C_String("ac")));
  EXPECT_TRUE(C_String("ab") < C_String("abc"));
  EXPECT_TRUE(C_String("ab") <= C_String("ab"));
  EXPECT_TRUE(C_String("ab") >= C_String("ab"));
  EXPECT_TRUE(C_String("ab").Equals(C_String("ab")));
}

TEST(CString, CharAt) {
  const C_String s("a\xFE");
  EXPECT_EQ('a', s.CharAt(0));
  EXPECT_EQ(static_cast<char>(0xFE), s.CharAt(1));
  EXPECT_EQ(static_cast<char>(-1), s.CharAt(2));
  EXPECT_EQ(static_cast<char>(-1), s.CharAt(-1));
}

// A null source, a negative offset, a third argument of 0, and a fourth argument above the third
// all return false; 4 bytes from offset 2 stay inline, and 40 bytes get a heap buffer of exactly
// 41, the length plus a terminator.
TEST(CString, SetBytes) {
  C_String s;
  EXPECT_FALSE(s.SetBytes(nullptr, 0, 4, 2));
  EXPECT_FALSE(s.SetBytes("abcd", -1, 4, 2));
  EXPECT_FALSE(s.SetBytes("abcd", 0, 0, 0));
  EXPECT_FALSE(s.SetBytes("abcd", 0, 2, 3));
  ASSERT_TRUE(s.SetBytes("xxabcd", 2, 4, 4));
  EXPECT_EQ("abcd", test::Bytes(s));
  EXPECT_EQ(0, CapacityOf(s));
  const std::string big(40, 'z');
  ASSERT_TRUE(s.SetBytes(big.data(), 0, 40, 40));
  EXPECT_EQ(41, CapacityOf(s));
  EXPECT_EQ(big, test::Bytes(s));
}

// ToCharArray writes text and terminator and returns the bytes used, 6 for "hello", or 0 for a
// null buffer. ToCharArrayEx returns the needed 6 whatever the size: a 5-byte buffer is left
// untouched, a null buffer with size 0 just asks for the size, and 6 bytes are enough.
TEST(CString, CopyIntoCallerBuffer) {
  const C_String s("hello");
  char buffer[8] = {'#', '#', '#', '#', '#', '#', '#', '#'};
  EXPECT_EQ(0, s.ToCharArray(nullptr));
  EXPECT_EQ(6, s.ToCharArray(buffer));
  EXPECT_STREQ("hello", buffer);
  char small[5] = {'#', '#', '#', '#', '#'};
  EXPECT_EQ(6, s.ToCharArrayEx(small, 5));
  EXPECT_EQ('#', small[0]);
  EXPECT_EQ(6, s.ToCharArrayEx(nullptr, 0));
  char exact[6];
  EXPECT_EQ(6, s.ToCharArrayEx(exact, 6));
  EXPECT_STREQ("hello", exact);
}

// ToByteWString pairs bytes into 16-bit units low byte first: 0x42 0x30 gives U+3042, 0x61 0x00
// gives 'a', and the odd fifth byte is dropped, which is also why a one-byte text gives empty
// text.
TEST(CString, ByteWStringPairsBytes) {
  C_String s;
  ASSERT_TRUE(s.SetBytes("\x42\x30\x61\x00\x7A", 0, 5, 5));
  EXPECT_EQ(u"\u3042a", test::Units(s.ToByteWString()));
  EXPECT_TRUE(C_String("x").ToByteWString().Empty());
}

TEST(CString, Stringf) {
  EXPECT_TRUE(C_String::Stringf(nullptr).Empty());
  EXPECT_EQ(C_String("7-ab-0x1f"), C_String::Stringf("%d-%s-%#x", 7, "ab", 31));
  const std::string long_text(5000, 'k');
  const C_String s = C_String::Stringf("<%s>", long_text.c_str());
  EXPECT_EQ("<" + long_text + ">", test::Bytes(s));
  char buffer[8];
  EXPECT_EQ(C_String("12345"), C_String::StringfEx(buffer, sizeof buffer, "%d", 12345));
  // StringfEx cuts to the caller's 8 bytes rather than growing: 7 digits plus the terminator, so
  // 123456789 becomes "1234567".
  EXPECT_EQ(C_String("1234567"), C_String::StringfEx(buffer, sizeof buffer, "%d", 123456789));
  C_Memory memory(16);
  EXPECT_EQ(C_String("x=1"), C_String::StringfEx(&memory, "x=%d", 1));
  EXPECT_TRUE(C_String::StringfEx(static_cast<C_Memory*>(nullptr), "x").Empty());
}

// ---------------------------------------------------------------- C_WString

TEST(CWString, ConvertsShiftJis) {
  // Construction from bytes decodes Shift_JIS: 5 bytes give 3 units, ToString encodes them back to
  // the same bytes, ByteLength counts those 5 bytes and WByteLength gives 3 units at 2 bytes each,
  // 6.
  const C_WString w("\x82\xA0" "a\x83\x41");  // あaア
  EXPECT_EQ(u"\u3042a\u30A2", test::Units(w));
  EXPECT_EQ(Hex("\x82\xA0" "a\x83\x41"), Hex(w.ToString()));
  EXPECT_EQ(5, w.ByteLength());
  EXPECT_EQ(6, w.WByteLength());
  EXPECT_TRUE(w == "\x82\xA0" "a\x83\x41");
  EXPECT_FALSE(w == "a");
  // 50 ASCII bytes and one double-byte character, 52 bytes, give 51 units, more than fit inline.
  const std::string long_sjis = std::string(50, 'a') + "\x82\xA0";
  const C_WString long_w(long_sjis.c_str());
  EXPECT_EQ(51, long_w.Length());
  EXPECT_EQ(Hex(long_sjis), Hex(long_w.ToString()));
}

// A null byte pointer keeps the old text while "" empties it; += of char16_t{0} adds nothing, 5 is
// appended in decimal, and a double is written with six decimals, 1.5 giving "1.500000".
TEST(CWString, ByteTextAssignment) {
  C_WString w(u"keep");
  w = static_cast<const char*>(nullptr);
  EXPECT_EQ(u"keep", test::Units(w));
  w = "";
  EXPECT_TRUE(w.Empty());
  w = C_String("abc");
  EXPECT_EQ(u"abc", test::Units(w));
  w += "d";
  w += u'e';
  w += char16_t{0};
  w += 5;
  EXPECT_EQ(u"abcde5", test::Units(w));
  w = 1.5;
  EXPECT_EQ(u"1.500000", test::Units(w));
}

TEST(CWString, UnitsWithoutShiftJisFormBecomeQuestionMarks) {
  const C_WString w(u"a\u00E9\U0001F600");
  EXPECT_EQ("a??", test::Bytes(w.ToString()));  // no best fit; one ? for a character beyond U+FFFF
}

// Wide text also gets capacity 288 at 32 units. CharAt returns -1 out of range but returns units
// unsigned, so U+FF01 reads 0xFF01, and CompareTo agrees with < here, unlike the byte class.
TEST(CWString, StorageAndOrder) {
  C_WString w;
  w = std::u16string(32, u'x').c_str();
  EXPECT_EQ(288, CapacityOf(w));
  EXPECT_EQ(-1, w.CharAt(32));
  EXPECT_EQ(u'x', w.CharAt(0));
  EXPECT_EQ(0xFF01, C_WString(u"\uFF01").CharAt(0));
  EXPECT_TRUE(C_WString(u"a") < C_WString(u"\uFF01"));
  EXPECT_GT(C_WString(u"\uFF01").CompareTo(C_WString(u"a")), 0);  // unsigned units
  EXPECT_EQ(C_WString(u"ab\u3042"), C_WString(u"ab") + C_WString(u"\u3042"));
  EXPECT_TRUE((C_WString() + C_WString()).Empty());
}

// ToByteString reverses ToByteWString: each unit becomes two bytes, low byte first, so U+3042 then
// 'A' give 42 30 41 00, and Length counts all 4 bytes, the zero one included.
TEST(CWString, ByteStringKeepsRawUnits) {
  const C_WString w(u"\u3042A");
  const C_String bytes = w.ToByteString();
  EXPECT_EQ(4, bytes.Length());
  EXPECT_EQ("42 30 41 00", Hex(bytes));
  // Both bytes after the data are zero, a whole 16-bit terminator.
  EXPECT_EQ(0, bytes.GetString()[4]);
  EXPECT_EQ(0, bytes.GetString()[5]);
  EXPECT_EQ(u"\u3042A", test::Units(bytes.ToByteWString()));
  EXPECT_TRUE(C_WString().ToByteString().Empty());
}

// The wide ToCharArray encodes to Shift_JIS and returns the bytes needed, 2 for U+3042, 1 for 'b'
// and 1 for the terminator; a 3-byte buffer gets nothing written, and empty text needs just 1
// byte.
TEST(CWString, ToCharArray) {
  const C_WString w(u"\u3042b");
  EXPECT_EQ(4, w.ToCharArray(nullptr, 0));
  char buffer[4];
  EXPECT_EQ(4, w.ToCharArray(buffer, sizeof buffer));
  EXPECT_STREQ("\x82\xA0" "b", buffer);
  char small[3] = {'#', '#', '#'};
  EXPECT_EQ(4, w.ToCharArray(small, sizeof small));
  EXPECT_EQ('#', small[0]);
  char one[1] = {'#'};
  EXPECT_EQ(1, C_WString().ToCharArray(one, 1));
  EXPECT_EQ('\0', one[0]);
}

// In the wide format %s takes wide text and %hs byte text. Output is capped at 1023 units, so 3000
// units come back shortened, unlike the byte Stringf; a 4-unit buffer keeps 3 units and the
// terminator.
TEST(CWString, Stringf) {
  EXPECT_EQ(u"\u3042-12-ab", test::Units(C_WString::Stringf(u"%s-%d-%hs", u"\u3042", 12, "ab")));
  const std::u16string long_text(3000, u'y');
  EXPECT_EQ(1023, C_WString::Stringf(u"%s", long_text.c_str()).Length());
  char16_t buffer[4];
  EXPECT_EQ(u"abc", test::Units(C_WString::StringfEx(buffer, 4, u"%s", u"abcdef")));
  C_Memory memory(8);  // four units
  EXPECT_EQ(u"x=1", test::Units(C_WString::StringfEx(&memory, u"x=%d", 1)));
  EXPECT_TRUE(C_WString::Stringf(nullptr).Empty());
}

// ---------------------------------------------------------------- helpers

char* call(char* buffer, unsigned int size, int* allocated, int* length, const char* fmt, ...)
    NOKRA_PRINTF(5, 6);
// Turns the variable arguments into a va_list for nokra_safe_vsnprintf_a, which returns either the
// given buffer or a new[] array, sets *allocated to 1 or 0 to say which, and sets *length to the
// characters written without the terminator.
char* call(char* buffer, unsigned int size, int* allocated, int* length, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  char* out = common::nokra_safe_vsnprintf_a(buffer, size, fmt, args, allocated, length);
  va_end(args);
  return out;
}

// 16 characters in a 16-byte buffer don't fit, since the terminator needs a 17th byte, so the
// result is allocated; "5" fits and comes back in the caller's buffer. Only allocated results are
// deleted.
TEST(SafeVsnprintf, GrowsWhenTextDoesNotFit) {
  char buffer[16];
  int allocated = -1, length = -1;
  char* out = call(buffer, 16, &allocated, &length, "%s", "0123456789abcdef");
  ASSERT_NE(nullptr, out);
  EXPECT_NE(buffer, out);
  EXPECT_EQ(1, allocated);
  EXPECT_EQ(16, length);
  EXPECT_STREQ("0123456789abcdef", out);
  delete[] out;
  out = call(buffer, 16, &allocated, &length, "%d", 5);
  EXPECT_EQ(buffer, out);
  EXPECT_EQ(0, allocated);
  EXPECT_EQ(1, length);
  out = call(buffer, 16, &allocated, &length, "%s", std::string(100, 'w').c_str());
  EXPECT_EQ(1, allocated);
  EXPECT_EQ(100, length);
  delete[] out;
  out = call(nullptr, 0, &allocated, &length, "%s", "");
  ASSERT_NE(nullptr, out);
  EXPECT_EQ(0, length);
  if (allocated) delete[] out;
}

TEST(SafeVsnprintf, WideForm) {
  auto call = [](char16_t* buffer, unsigned int size, int* allocated, int* length, const char16_t* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    char16_t* out = common::nokra_safe_vsnprintf(buffer, size, fmt, args, allocated, length);
    va_end(args);
    return out;
  };
  char16_t buffer[4];
  int allocated = 0, length = 0;
  char16_t* out = call(buffer, 4, &allocated, &length, u"%s!", u"\u3042\u3044\u3046\u3048");
  ASSERT_NE(nullptr, out);
  EXPECT_EQ(1, allocated);
  EXPECT_EQ(5, length);
  EXPECT_EQ(u"\u3042\u3044\u3046\u3048!", std::u16string(out));
  delete[] out;
  // A bad format gives no text at once instead of growing the buffer forever.
  allocated = -1;
  EXPECT_EQ(nullptr, call(buffer, 4, &allocated, &length, u"%y"));
  EXPECT_EQ(0, allocated);
}

// Every call on a C_Memory with no buffer returns 0, and CreateBuffer(0) creates none. A new
// 4-byte buffer is zeroed; CopyBuffer refuses 5 bytes into 4; ReCreateBuffer keeps the contents,
// zero-filling the grown part or cutting to the first 2 bytes; DeleteBuffer leaves size 0 and a
// null pointer.
TEST(Memory, BufferLifecycle) {
  C_Memory m;
  EXPECT_EQ(0, m.CreateBuffer(0));
  EXPECT_EQ(0, m.DeleteBuffer());
  EXPECT_EQ(0, m.ZeroBuffer());
  EXPECT_EQ(0, m.CopyBuffer("x", 1));
  EXPECT_EQ(1, m.CreateBuffer(4));
  EXPECT_EQ(4u, m.GetSize());
  EXPECT_EQ(std::string(4, '\0'), std::string(static_cast<const char*>(m.GetMemoryEx()), 4));
  EXPECT_EQ(1, m.CopyBuffer("abcd", 4));
  EXPECT_EQ(0, m.CopyBuffer("abcde", 5));
  EXPECT_EQ(1, m.ReCreateBuffer(6));
  EXPECT_EQ(std::string("abcd\0\0", 6), std::string(static_cast<const char*>(m.GetMemoryEx()), 6));
  EXPECT_EQ(1, m.ReCreateBuffer(2));
  EXPECT_EQ("ab", std::string(static_cast<const char*>(m.GetMemoryEx()), 2));
  C_Memory other(2);
  EXPECT_EQ(1, other.CopyBuffer(m));
  EXPECT_EQ("ab", std::string(static_cast<const char*>(other.GetMemoryEx()), 2));
  EXPECT_EQ(1, m.ZeroBuffer());
  EXPECT_EQ(1, m.DeleteBuffer());
  EXPECT_EQ(0u, m.GetSize());
  EXPECT_EQ(nullptr, m.GetMemory());
}

// Copy construction and assignment share one array and raise the count to 3; leaving the scope
// drops it back to 1, and Count still gives the 4 elements passed in.
TEST(Pointer, SharesAndReleasesOnce) {
  common::Pointer<char> a(new char[4], 4);
  EXPECT_EQ(1u, a.RefCount());
  {
    common::Pointer<char> b(a);
    common::Pointer<char> c;
    c = b;
    EXPECT_EQ(3u, a.RefCount());
    EXPECT_EQ(a.Get(), c.Get());
  }
  EXPECT_EQ(1u, a.RefCount());
  EXPECT_EQ(4u, a.Count());
  common::Pointer<int> single;
  single.AttachNonArray(new int(7));
  EXPECT_EQ(7, *single.Get());
  char stack[2];
  common::Pointer<char> borrowed(stack, 2, false);  // not owned: never freed
  EXPECT_EQ(stack, borrowed.Get());
}

// Both conversions return a new[] array freed with delete[], write the output length through the
// last pointer, and end the output with a terminator; lengths of 0 or below give null.
TEST(SystemArrays, ConvertAndReportLengths) {
  int produced = -1;
  char16_t* units = common::System::sjis_to_utf16("\x82\xA0" "b", 3, &produced);
  ASSERT_NE(nullptr, units);
  EXPECT_EQ(2, produced);
  EXPECT_EQ(u"\u3042b", std::u16string(units));
  // produced is passed by value as the input count 2 before the call overwrites it with the 3
  // bytes written.
  char* bytes = common::System::utf16_to_sjis(units, produced, &produced);
  ASSERT_NE(nullptr, bytes);
  EXPECT_EQ(3, produced);
  EXPECT_STREQ("\x82\xA0" "b", bytes);
  delete[] units;
  delete[] bytes;
  EXPECT_EQ(nullptr, common::System::sjis_to_utf16("abc", 0, nullptr));
  EXPECT_EQ(nullptr, common::System::sjis_to_utf16("abc", -1, nullptr));
  EXPECT_EQ(nullptr, common::System::utf16_to_sjis(u"abc", 0, nullptr));
}

}  // namespace
}  // namespace nokra
