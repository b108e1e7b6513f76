// The growable buffers: growth sizes, prepending, resizing, copies, equality
// and the binary buffer's text views.
#include <nokra/strings/c_memory_buffer.h>

#include <cstring>
#include <string>
#include <string_view>

#include "support/support.h"

namespace nokra {
namespace {

using namespace std::literals;
using test::Hex;

// The helpers copy exactly Length() units, so NUL bytes inside the content stay in the strings the
// tests compare.
std::string Text(C_StringMemory& m) { return std::string(m.Get(), m.Length()); }
std::u16string Text(C_WStringMemory& m) { return std::u16string(m.Get(), m.Length()); }
std::string Bytes(C_BinaryMemory& m) {
  return std::string(reinterpret_cast<const char*>(m.Get()), m.Length());
}

// Each Add grows to half again (length + added + terminator) when it does not fit.
TEST(StringMemory, AddGrowsByHalfAgainWhatIsNeeded) {
  // Growth rounds down: at length 6, adding "f" needs 7, and 7 plus half of 7 in integer division
  // is 10.
  struct Step { const char* text; unsigned long length; unsigned long capacity; };
  constexpr Step kSteps[] = {
      {"abc", 3, 6},             // need 4 -> 6
      {"de", 5, 6},              // need 6, fits
      {"f", 6, 10},              // need 7 -> 10
      {"0123456789", 16, 25},    // need 17 -> 25
  };
  C_StringMemory m;
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.text);
    m.Add(s.text);
    EXPECT_EQ(s.length, m.Length());
    EXPECT_EQ(s.capacity, m.Capacity());
    // After every Add the byte after the content is NUL, so Get() can also be read as a C string.
    EXPECT_EQ('\0', m.Get()[m.Length()]);
  }
  EXPECT_EQ("abcdef0123456789", Text(m));

  // Ten characters need 11 and get 16, and ten more need 21 and get 31. The growth follows the new
  // need, not the old capacity.
  C_StringMemory ten;
  ten.Add("0123456789");
  EXPECT_EQ(16u, ten.Capacity());
  ten.Add("0123456789");
  EXPECT_EQ(31u, ten.Capacity());
}

// Adding nothing (null, empty text, an empty C_String or a zero count) returns nullptr on a buffer
// without storage and allocates nothing.
TEST(StringMemory, AddOfNothingChangesNothing) {
  C_StringMemory m;
  EXPECT_EQ(nullptr, m.Add(static_cast<const char*>(nullptr)));
  EXPECT_EQ(nullptr, m.Add(""));
  EXPECT_EQ(nullptr, m.Add(C_String()));
  EXPECT_EQ(nullptr, m.Add("abc", 0, 0));
  EXPECT_EQ(nullptr, m.Insert(""));
  EXPECT_EQ(nullptr, m.GetPointer());
  EXPECT_EQ(0u, m.Capacity());

  // Once storage exists, an add of nothing returns the current pointer instead. A negative start
  // or count also counts as nothing, so the text stays "x".
  char* p = m.Add("x");
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(p, m.Add(""));
  EXPECT_EQ(p, m.Add("abc", 1, -1));
  EXPECT_EQ(p, m.Add("abc", -1, 2));
  EXPECT_EQ("x", Text(m));
}

TEST(StringMemory, CountedPiecesAndStrings) {
  C_StringMemory m;
  // The counted form takes a start offset and a count: from "abcdef", offset 2 and count 3 give
  // "cde".
  m.Add("abcdef", 2, 3);
  EXPECT_EQ("cde", Text(m));
  m.Add(C_String("gh"));
  // The << chain and += append just as Add does.
  m << "i" << C_String("j");
  m += "k";
  EXPECT_EQ("cdeghijk", Text(m));
  // A string's whole text goes in, NUL bytes included.
  C_String with_nul;
  with_nul.SetBytes("y\0z", 0, 3, 3);
  m.Add(with_nul);
  EXPECT_EQ("cdeghijky\0z"sv, Text(m));
}

// Each Insert prepends, so inserting "cd" and then "ab" gives "abcd". Capacity follows the same
// half-again rule as Add.
TEST(StringMemory, InsertPutsTextInFront) {
  C_StringMemory m;
  m.Insert("cd");
  m.Insert("ab");
  EXPECT_EQ("abcd", Text(m));
  EXPECT_EQ(4u, m.Length());
  EXPECT_EQ(7u, m.Capacity());  // need 5 -> 7
  // Offset 1 and count 1 take only "y" from "xyz".
  m.Insert("xyz", 1, 1);
  m.Insert(C_String("0"));
  EXPECT_EQ("0yabcd", Text(m));
  EXPECT_EQ('\0', m.Get()[6]);

  // The whole content moves, also past a NUL byte inside it.
  C_String with_nul;
  with_nul.SetBytes("a\0b", 0, 3, 3);
  C_StringMemory n;
  n.Add(with_nul);
  n.Insert("<");
  EXPECT_EQ("<a\0b"sv, Text(n));
}

// When the text does not fit, assignment sizes storage to exactly length plus one. A buffer made
// with 3 gets 7 for six characters, not Add's half-again growth.
TEST(StringMemory, AssignmentSizesExactly) {
  C_StringMemory m(3);
  m = "abcdef";
  EXPECT_EQ(7u, m.Capacity());
  EXPECT_EQ("abcdef", Text(m));
  m = C_String("xy");  // fits: storage kept, the rest zero
  EXPECT_EQ(7u, m.Capacity());
  EXPECT_EQ("xy", Text(m));
  // Comparing all 7 bytes shows that the bytes after "xy" are zeroed, not left over from "abcdef".
  EXPECT_EQ(0, std::memcmp(m.Get(), "xy\0\0\0\0\0", 7));
  // Assigning a null pointer empties the text but keeps the storage.
  m = static_cast<const char*>(nullptr);
  EXPECT_EQ(0u, m.Length());
  EXPECT_EQ(7u, m.Capacity());
  EXPECT_EQ('\0', m.Get()[0]);
}

TEST(StringMemory, CopiesNeverShareStorage) {
  C_StringMemory empty;
  C_StringMemory copy_of_empty(empty);
  EXPECT_EQ(0u, copy_of_empty.Length());

  C_StringMemory a;
  a.Add("hello");
  C_StringMemory b(a);
  EXPECT_EQ("hello", Text(b));
  EXPECT_EQ(6u, b.Capacity());  // exactly the text and its terminator
  EXPECT_NE(a.Get(), b.Get());
  b.Add("!");
  EXPECT_EQ("hello", Text(a));

  C_StringMemory big(100);
  big.Add("0123456789");
  big = a;  // roomy enough: cleared, then copied
  EXPECT_EQ("hello", Text(big));
  EXPECT_EQ(100u, big.Capacity());
  // Byte 9 held '9' from "0123456789". Finding it NUL shows the whole old content was cleared, not
  // just the first five bytes overwritten.
  EXPECT_EQ('\0', big.Get()[5]);
  EXPECT_EQ('\0', big.Get()[9]);
  // Self-assignment through a reference must keep the text. The clear-then-copy seen with big
  // would otherwise erase the source before reading it.
  C_StringMemory& same = big;
  big = same;
  EXPECT_EQ("hello", Text(big));
}

// ReCreate(n) resizes storage to n bytes and returns 1. For n of 0 it returns 0 and changes
// nothing, and a size too small for text plus terminator cuts the text to n-1 bytes.
TEST(StringMemory, ReCreateKeepsOrCutsTheText) {
  C_StringMemory m;
  m = "abcdef";  // capacity 7
  EXPECT_EQ(0, m.ReCreate(0));
  EXPECT_EQ(7u, m.Capacity());
  EXPECT_EQ(1, m.ReCreate(20));
  EXPECT_EQ("abcdef", Text(m));
  EXPECT_EQ(20u, m.Capacity());
  EXPECT_EQ(1, m.ReCreate(7));  // still holds text and terminator
  EXPECT_EQ("abcdef", Text(m));
  EXPECT_EQ(1, m.ReCreate(4));  // cuts to 3 bytes
  EXPECT_EQ("abc", Text(m));
  EXPECT_EQ(4u, m.Capacity());
  EXPECT_EQ('\0', m.Get()[3]);
  // One byte leaves room only for the terminator, so the text becomes empty.
  EXPECT_EQ(1, m.ReCreate(1));
  EXPECT_EQ(0u, m.Length());
  EXPECT_EQ('\0', m.Get()[0]);

  // On a buffer with no storage, ReCreate allocates the requested size and returns 1 with empty
  // text.
  C_StringMemory fresh;
  EXPECT_EQ(1, fresh.ReCreate(5));
  EXPECT_EQ(0u, fresh.Length());
  EXPECT_EQ(5u, fresh.Capacity());
}

// Create drops the text and gives empty storage of the requested size, with a NUL at the start.
TEST(StringMemory, CreateReplacesStorage) {
  C_StringMemory m;
  m.Add("abc");
  EXPECT_EQ(1, m.Create(10));
  EXPECT_EQ(0u, m.Length());
  EXPECT_EQ(10u, m.Capacity());
  EXPECT_EQ('\0', m.Get()[0]);
  m.Add("xyz");
  char* before = m.Get();
  EXPECT_EQ(0, m.Create(0));  // length 0, storage and bytes stay
  EXPECT_EQ(0u, m.Length());
  EXPECT_EQ(before, m.Get());
  EXPECT_EQ(10u, m.Capacity());
}

// Length counts 16-bit units while Capacity is in bytes, so the 6 units reserved for "abc" read as
// 12.
TEST(WStringMemory, GrowthCountsUnitsAndSizesInBytes) {
  C_WStringMemory m;
  m.Add(u"abc");
  EXPECT_EQ(3u, m.Length());
  EXPECT_EQ(12u, m.Capacity());  // need 4 units -> 6 units
  EXPECT_EQ(u'\0', m.Get()[3]);
  m.Insert(u"\x3042");
  // Offset 1 and count 2 take "yz" from "xyz".
  m.Add(u"xyz", 1, 2);
  m << C_WString(u"!");
  EXPECT_EQ(u"\x3042" u"abcyz!", Text(m));
  EXPECT_EQ(u'\0', m.Get()[m.Length()]);
}

TEST(WStringMemory, AssignmentAndCopy) {
  C_WStringMemory m(10);
  m = u"abcdef";  // 6 units and a terminator need 14 bytes
  EXPECT_EQ(14u, m.Capacity());
  EXPECT_EQ(u"abcdef", Text(m));

  C_WStringMemory copy;
  copy = m;
  EXPECT_EQ(u"abcdef", Text(copy));
  EXPECT_EQ(6u, copy.Length());
  EXPECT_NE(m.Get(), copy.Get());

  // Emptying m leaves copy's text intact, which shows the copy owns separate storage.
  m = C_WString();
  EXPECT_EQ(0u, m.Length());
  EXPECT_EQ(u"abcdef", Text(copy));
}

TEST(WStringMemory, ReCreateInBytes) {
  C_WStringMemory m;
  m = u"abcdef";  // 14 bytes
  EXPECT_EQ(0, m.ReCreate(1));  // no room for a terminator: nothing changes
  EXPECT_EQ(u"abcdef", Text(m));
  EXPECT_EQ(14u, m.Capacity());
  EXPECT_EQ(1, m.ReCreate(7));  // 3 units of room: 2 and the terminator
  EXPECT_EQ(u"ab", Text(m));
  EXPECT_EQ(u'\0', m.Get()[2]);
  // Two bytes make one unit, room only for the terminator, so the text empties.
  EXPECT_EQ(1, m.ReCreate(2));
  EXPECT_EQ(0u, m.Length());
  EXPECT_EQ(u'\0', m.Get()[0]);
}

// Delete frees storage, after which GetPointer is null. A second Delete with nothing to free
// returns 0.
TEST(MemoryBuffers, DeleteLeavesNoStorage) {
  C_StringMemory s;
  C_WStringMemory w;
  C_BinaryMemory b;
  s.Add("abc");
  w.Add(u"abc");
  b.Add("abc", 3);
  EXPECT_EQ(1, s.Delete());
  EXPECT_EQ(1, w.Delete());
  EXPECT_EQ(1, b.Delete());
  EXPECT_EQ(0u, s.Length());
  EXPECT_EQ(0u, w.Length());
  EXPECT_EQ(0u, b.Length());
  EXPECT_EQ(nullptr, s.GetPointer());
  EXPECT_EQ(nullptr, w.GetPointer());
  EXPECT_EQ(nullptr, b.GetPointer());
  EXPECT_EQ(0, s.Delete());
  EXPECT_EQ(0, w.Delete());
  EXPECT_EQ(0, b.Delete());
  // Clear: always 1 for the text buffers, 1 only with storage for bytes.
  EXPECT_EQ(1, s.Clear());
  EXPECT_EQ(1, w.Clear());
  // b has no storage after Delete, so its Clear returns 0, while s and w return 1 even without
  // storage.
  EXPECT_EQ(0, b.Clear());
  b.Add("x", 1);
  EXPECT_EQ(1, b.Clear());
  EXPECT_EQ(0u, b.Length());
}

// Text and binary buffers both work through const I_Memory pointers. GetPointer through the
// interface is the same address that Get gives on the text buffer.
TEST(MemoryBuffers, UsableThroughTheInterface) {
  C_StringMemory s;
  s.Add("abc");
  C_BinaryMemory b;
  b.Add("\x01\x02", 2);
  const I_Memory* buffers[] = {&s, &b};
  EXPECT_EQ(3u, buffers[0]->Length());
  EXPECT_EQ(2u, buffers[1]->Length());
  I_Memory& as_interface = s;
  EXPECT_EQ(static_cast<void*>(s.Get()), as_interface.GetPointer());
}

// When the bytes do not fit, the new capacity is the old capacity plus the count added. So 4+3
// gives 7 though 6 would do, and 7+2 gives 9.
TEST(BinaryMemory, AddGrowsExactly) {
  C_BinaryMemory m(4);
  m.Add("abc", 3);
  EXPECT_EQ(4u, m.Capacity());
  m.Add("def", 3);
  EXPECT_EQ(7u, m.Capacity());  // capacity + count
  EXPECT_EQ("abcdef", Bytes(m));
  // The three-argument form takes bytes from an offset: offset 4 and count 2 of "0123456" give
  // "45".
  m.Add(reinterpret_cast<const unsigned char*>("0123456"), 4, 2);
  EXPECT_EQ("abcdef45", Bytes(m));
  EXPECT_EQ(9u, m.Capacity());
  // A null source or a zero count adds nothing and returns the current storage.
  EXPECT_EQ(m.Get(), m.Add(nullptr, 5));
  EXPECT_EQ(m.Get(), m.Add("x", 0));

  C_BinaryMemory fresh;
  // NUL and 0xFF bytes are stored as given, and no terminator byte is reserved, so capacity is
  // exactly 3.
  fresh.Add("\0\0\xFF", 3);
  EXPECT_EQ(3u, fresh.Capacity());
  EXPECT_EQ("00 00 FF", Hex(Bytes(fresh)));
}

TEST(BinaryMemory, ReCreateCutsTheLength) {
  C_BinaryMemory m;
  m.Add("abcdef", 6);
  // A larger size keeps the content. A smaller one cuts the length to the new size, 4 giving
  // "abcd", with no room kept for a terminator as the text buffers keep.
  EXPECT_EQ(1, m.ReCreate(10));
  EXPECT_EQ("abcdef", Bytes(m));
  EXPECT_EQ(1, m.ReCreate(4));
  EXPECT_EQ("abcd", Bytes(m));
  EXPECT_EQ(0, m.ReCreate(0));  // length 0, storage stays
  EXPECT_EQ(0u, m.Length());
  EXPECT_EQ(4u, m.Capacity());
  EXPECT_STREQ("", m.GetStringA());  // the old bytes are not text any more
}

TEST(BinaryMemory, EqualityIgnoresCapacity) {
  // a reserves 100 bytes and b none, yet they compare equal, so equality depends only on length
  // and content.
  C_BinaryMemory a(100);
  C_BinaryMemory b;
  EXPECT_TRUE(a == b);  // both empty
  a.Add("abc", 3);
  b.Add("abc", 3);
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a != b);
  b.Add("d", 1);
  EXPECT_FALSE(a == b);  // a prefix is not equal
  C_BinaryMemory c;
  c.Add("abd", 3);
  EXPECT_TRUE(a != c);
  EXPECT_TRUE(a == a);
}

TEST(BinaryMemory, CopiesAreExactAndSeparate) {
  C_BinaryMemory a(50);
  a.Add("a\0b", 3);
  C_BinaryMemory b(a);
  // A copy is sized to the source's length, 3, not to its capacity of 50.
  EXPECT_EQ(3u, b.Capacity());
  EXPECT_TRUE(a == b);
  EXPECT_NE(a.Get(), b.Get());
  b.Get()[0] = 'z';
  EXPECT_EQ('a', a.Get()[0]);
  C_BinaryMemory empty;
  b = empty;
  EXPECT_EQ(0u, b.Length());
  EXPECT_EQ(3u, b.Capacity());  // cleared, kept
  b.Add("xy", 2);
  // Self-assignment through a reference must leave "xy" in place.
  C_BinaryMemory& same = b;
  b = same;
  EXPECT_EQ("xy", Bytes(b));
}

// GetStringA needs a NUL after the content. With 3 bytes in capacity 3 it grows by one byte, and a
// second call finds room and does not grow. Length stays 3, since the NUL is not counted.
TEST(BinaryMemory, GetStringAGrowsOnlyWhenFull) {
  C_BinaryMemory m;
  m.Add("abc", 3);
  ASSERT_EQ(3u, m.Capacity());
  EXPECT_STREQ("abc", m.GetStringA());
  EXPECT_EQ(4u, m.Capacity());
  EXPECT_EQ(3u, m.Length());
  EXPECT_STREQ("abc", m.GetStringA());
  EXPECT_EQ(4u, m.Capacity());

  // On a buffer with no storage, GetStringA allocates a single byte for the NUL.
  C_BinaryMemory none;
  EXPECT_STREQ("", none.GetStringA());
  EXPECT_EQ(1u, none.Capacity());
}

// The wide view needs the content in whole units and a zero unit after it,
// inside the storage, whatever the length. Units are low byte first.
TEST(BinaryMemory, GetStringWEndsWithAZeroUnit) {
  // Each row gives the bytes, the starting capacity, the capacity expected after GetStringW and
  // the expected text. For "a\0b", the odd byte is padded to a unit and a zero unit follows: 4+2 =
  // 6 bytes.
  struct Case {
    std::string_view bytes;
    unsigned long start_capacity;
    unsigned long capacity;
    const char16_t* text;
  };
  const Case kCases[] = {
      {""sv, 0, 2, u""},             // no storage
      {""sv, 1, 2, u""},
      {"a\0"sv, 2, 4, u"a"},         // full: 2 more
      {"a\0"sv, 3, 4, u"a"},         // one spare byte: 1 more
      {"a\0"sv, 4, 4, u"a"},         // room already
      {"a\0b"sv, 3, 6, u"ab"},       // odd: the last byte pads to a unit
      {"a\0b"sv, 5, 6, u"ab"},
      {"a\0\x42\x30"sv, 10, 10, u"a\x3042"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << Hex(c.bytes) << " in " << c.start_capacity);
    C_BinaryMemory m(c.start_capacity);
    m.Add(c.bytes.data(), static_cast<int>(c.bytes.size()));
    const char16_t* text = m.GetStringW();
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(c.capacity, m.Capacity());
    EXPECT_EQ(c.bytes.size(), m.Length());
    EXPECT_EQ(Hex(c.text), Hex(text));
  }
  // GetString returns the same pointer as GetStringW, so both give the same wide view.
  C_BinaryMemory m;
  m.Add("x", 1);
  EXPECT_EQ(m.GetStringW(), m.GetString());
}

}  // namespace
}  // namespace nokra
