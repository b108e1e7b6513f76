// C_StreamConverter: a chain of chunk-safe stages from the input encoding to
// a pivot (Shift_JIS bytes between the legacy encodings, UTF-16 otherwise) and on
// to the output encoding.
#include <nokra/encoding/c_stream_converter.h>
#include <nokra/encoding/system.h>

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "encoding/jis_internal.h"
#include "platform/codepage.h"

namespace nokra {
namespace {

using common::System;

// Input is worked on in slices of this size; every buffer is sized from it.
constexpr std::size_t kSlice = 64 * 1024;
// The most a stage other than the kana stage holds back: a cut character or
// escape sequence.
constexpr std::size_t kHold = 8;

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kLf = 0x0A;
constexpr unsigned char kLeaveKanji[] = {kEsc, 0x28, 0x4A};  // ESC ( J


// One step of the chain. Input and output are bytes; stages on the UTF-16 side
// see native char16_t units, always whole and 2-aligned.
class Stage {
 public:
  virtual ~Stage() = default;
  // The most output bytes `n` input bytes can give, a closing sequence included.
  virtual std::size_t Bound(std::size_t n) const = 0;
  // The most input bytes Run leaves unconsumed.
  virtual std::size_t MaxHold() const { return kHold; }
  // Converts a prefix of in[0, n) into `out` and returns its length. Without
  // `final` a character, escape or line end cut by the end waits (at most
  // MaxHold() bytes are left); with `final` everything is taken.
  virtual std::size_t Run(const unsigned char* in, std::size_t n, bool final, unsigned char* out,
                          std::size_t* written) = 0;
};

// The longest prefix of in[0, n) made of whole characters, where a byte for
// which `is_lead` holds takes the byte after it whatever that is. The byte
// before a trailing run of lead bytes ends a character, so the run pairs up
// from its start: an odd run leaves its last byte cut.
template <class IsLead>
std::size_t whole_pairs(const unsigned char* in, std::size_t n, IsLead is_lead) {
  std::size_t run = 0;
  while (run < n && is_lead(in[n - 1 - run])) ++run;
  return run % 2 == 0 ? n : n - 1;
}

bool euc_lead(unsigned char c) { return detail::is_euc_kana(c) || detail::is_euc_kanji(c); }

// Whether in[0, k), a text of whole Shift_JIS characters, ends with a double-byte
// character (the lead byte takes any byte after it).
bool ends_with_pair(const unsigned char* in, std::size_t k, bool final) {
  if (k == 0) return false;
  std::size_t run = 0;
  while (run < k && detail::is_sjis_lead(in[k - 1 - run])) ++run;
  if (run > 0) return run % 2 == 0 || !final;  // an odd run only when final: a lone lead
  run = 0;
  while (run < k - 1 && detail::is_sjis_lead(in[k - 2 - run])) ++run;
  return run % 2 == 1;
}

// EUC-JP or Shift_JIS <-> Shift_JIS or EUC-JP through the library's walkers.
template <std::size_t (*kWalk)(const unsigned char*, std::size_t, unsigned char*),
          bool (*kIsLead)(unsigned char), std::size_t kFactor>
class PairStage final : public Stage {
 public:
  std::size_t Bound(std::size_t n) const override { return kFactor * n; }
  std::size_t Run(const unsigned char* in, std::size_t n, bool final, unsigned char* out,
                  std::size_t* written) override {
    const std::size_t k = final ? n : whole_pairs(in, n, kIsLead);
    *written = kWalk(in, k, out);
    return k;
  }
};

constexpr bool sjis_lead(unsigned char c) { return detail::is_sjis_lead(c); }
using EucToSjis = PairStage<detail::euc_to_sjis_bytes, euc_lead, 1>;
using SjisToEuc = PairStage<detail::sjis_to_euc_bytes, sjis_lead, 2>;

// Shift_JIS to ISO-2022-JP. The walker closes every run of double-byte
// characters at the end of what it is given; when the next chunk goes on with
// the run, that ESC ( J and the next ESC $ B are left out, so the output is that
// of one walk over the whole text.
class SjisToJis final : public Stage {
 public:
  explicit SjisToJis(bool keep_cr) : keep_cr_(keep_cr) {}
  std::size_t Bound(std::size_t n) const override { return 4 * n + 3; }
  std::size_t Run(const unsigned char* in, std::size_t n, bool final, unsigned char* out,
                  std::size_t* written) override {
    const std::size_t k = final ? n : whole_pairs(in, n, sjis_lead);
    unsigned char* o = out;
    const bool starts_with_pair = k >= 2 && detail::is_sjis_lead(in[0]);
    if (pending_close_ && !starts_with_pair && (k > 0 || final)) {
      o = std::copy(std::begin(kLeaveKanji), std::end(kLeaveKanji), o);
      pending_close_ = false;
    }
    if (k > 0) {
      std::size_t w = detail::sjis_to_jis_bytes(in, k, o, keep_cr_);
      if (pending_close_) {  // the run goes on: drop the walker's ESC $ B
        std::memmove(o, o + 3, w - 3);
        w -= 3;
        pending_close_ = false;
      }
      if (!final && ends_with_pair(in, k, false)) {  // hold the closing ESC ( J
        w -= 3;
        pending_close_ = true;
      }
      o += w;
    }
    *written = static_cast<std::size_t>(o - out);
    return k;
  }

 private:
  const bool keep_cr_;
  bool pending_close_ = false;
};

// ISO-2022-JP to Shift_JIS, with the shift state and the byte before the chunk
// kept between chunks. With `insert_cr` it gives the bytes of
// System::jis_to_sjis: ESC $ B and ESC $ @ enter double-byte mode, ESC ( B and
// ESC ( J leave it, other escapes are copied, a LF without a CR before it
// becomes CR LF.
class JisToSjis final : public Stage {
 public:
  explicit JisToSjis(bool insert_cr) : insert_cr_(insert_cr) {}
  std::size_t Bound(std::size_t n) const override { return 2 * n; }
  std::size_t Run(const unsigned char* in, std::size_t n, bool final, unsigned char* out,
                  std::size_t* written) override {
    unsigned char* o = out;
    std::size_t i = 0;
    while (i < n) {
      const unsigned char c = in[i];
      if (c == kEsc) {
        if (n - i >= 3) {
          const unsigned char a = in[i + 1];
          const unsigned char b = in[i + 2];
          if ((a == 0x24 && (b == 0x42 || b == 0x40)) || (a == 0x28 && (b == 0x42 || b == 0x4A))) {
            kanji_ = a == 0x24;
            i += 3;
            continue;
          }
        } else if (!final) {
          break;
        }
      }
      if (kanji_ && detail::is_jis_kanji(c)) {
        if (i + 1 < n) {
          const int code = detail::jis_to_sjis_code(c, in[i + 1]);
          *o++ = static_cast<unsigned char>(code >> 8);
          *o++ = static_cast<unsigned char>(code);
          i += 2;
          continue;
        }
        if (!final) break;
      }
      if (c == kLf && insert_cr_ && (i > 0 ? in[i - 1] : before_) != kCr) *o++ = kCr;
      *o++ = c;
      ++i;
    }
    if (i > 0) before_ = in[i - 1];
    *written = static_cast<std::size_t>(o - out);
    return i;
  }

 private:
  const bool insert_cr_;
  bool kanji_ = false;
  unsigned char before_ = 0;  // the input byte before this chunk; none at the start
};

int as_int(std::size_t n) { return static_cast<int>(std::min<std::size_t>(n, INT_MAX)); }

// CP932 to UTF-16 through the code-page service. A lead byte and any byte of
// the trail range form one character there, and every lead byte lies in the
// trail range, so whole_pairs finds the cut.
class Cp932Decode final : public Stage {
 public:
  std::size_t Bound(std::size_t n) const override { return 2 * n; }
  std::size_t Run(const unsigned char* in, std::size_t n, bool final, unsigned char* out,
                  std::size_t* written) override {
    const std::size_t k = final ? n : whole_pairs(in, n, sjis_lead);
    const int units =
        platform::multi_byte_to_wide_char(platform::kCodePage932, reinterpret_cast<const char*>(in),
                                          as_int(k), reinterpret_cast<char16_t*>(out), as_int(k));
    *written = 2 * static_cast<std::size_t>(std::max(units, 0));
    return k;
  }
};

// Bytes of a UTF-8 sequence announced by its first byte; 1 for a byte that
// starts none.
std::size_t utf8_need(unsigned char c) {
  if (c >= 0xC2 && c <= 0xDF) return 2;
  if (c >= 0xE0 && c <= 0xEF) return 3;
  if (c >= 0xF0 && c <= 0xF4) return 4;
  return 1;
}

constexpr unsigned char kUtf8Bom[] = {0xEF, 0xBB, 0xBF};

// UTF-8 to UTF-16. A sequence can only take continuation bytes, so a cut
// sequence starts at a non-continuation byte among the last three; bytes before
// it never depend on what follows.
class Utf8Decode final : public Stage {
 public:
  explicit Utf8Decode(bool skip_bom) : bom_pending_(skip_bom) {}
  std::size_t Bound(std::size_t n) const override { return 2 * n; }
  std::size_t Run(const unsigned char* in, std::size_t n, bool final, unsigned char* out,
                  std::size_t* written) override {
    std::size_t start = 0;
    *written = 0;
    if (bom_pending_) {
      const std::size_t m = std::min<std::size_t>(n, 3);
      const bool prefix = std::memcmp(in, kUtf8Bom, m) == 0;
      if (prefix && m < 3 && !final) return 0;
      bom_pending_ = false;
      if (prefix && m == 3) start = 3;
    }
    std::size_t k = n;
    if (!final) {
      for (std::size_t back = 1; back <= 3 && back <= n - start; ++back) {
        const unsigned char c = in[n - back];
        if ((c & 0xC0) != 0x80) {
          if (utf8_need(c) > back) k = n - back;
          break;
        }
      }
    }
    const int units = platform::multi_byte_to_wide_char(
        platform::kCodePageUtf8, reinterpret_cast<const char*>(in + start), as_int(k - start),
        reinterpret_cast<char16_t*>(out), as_int(k - start));
    *written = 2 * static_cast<std::size_t>(std::max(units, 0));
    return k;
  }

 private:
  bool bom_pending_;
};

enum class Order { kLittle, kBig, kFromBom };

// UTF-16 bytes to native units. An odd last byte becomes U+FFFD.
class Utf16Decode final : public Stage {
 public:
  Utf16Decode(Order order, bool skip_bom) : order_(order), bom_pending_(skip_bom) {
    if (order == Order::kFromBom) bom_pending_ = true;
  }
  std::size_t Bound(std::size_t n) const override { return n + 2; }
  std::size_t Run(const unsigned char* in, std::size_t n, bool final, unsigned char* out,
                  std::size_t* written) override {
    std::size_t i = 0;
    *written = 0;
    if (bom_pending_ || order_ == Order::kFromBom) {
      if (n < 2 && !final) return 0;
      const bool le_bom = n >= 2 && in[0] == 0xFF && in[1] == 0xFE;
      const bool be_bom = n >= 2 && in[0] == 0xFE && in[1] == 0xFF;
      if (order_ == Order::kFromBom) {
        order_ = be_bom ? Order::kBig : Order::kLittle;
        if (le_bom || be_bom) i = 2;
      } else if ((order_ == Order::kLittle && le_bom) || (order_ == Order::kBig && be_bom)) {
        i = 2;
      }
      bom_pending_ = false;
    }
    const std::size_t units = (n - i) / 2;
    char16_t* o = reinterpret_cast<char16_t*>(out);
    const bool big = order_ == Order::kBig;
    for (std::size_t u = 0; u < units; ++u, i += 2) {
      const unsigned lo = big ? in[i + 1] : in[i];
      const unsigned hi = big ? in[i] : in[i + 1];
      o[u] = static_cast<char16_t>(hi << 8 | lo);
    }
    *written = 2 * units;
    if (final && i < n) {
      o[units] = 0xFFFD;
      *written += 2;
      i = n;
    }
    return i;
  }

 private:
  Order order_;
  bool bom_pending_;
};

const char16_t* units_of(const unsigned char* in) { return reinterpret_cast<const char16_t*>(in); }

// UTF-16 to CP932. Each unit converts on its own ('?' for a surrogate), so
// nothing waits. Counts the units that became '?'.
class Cp932Encode final : public Stage {
 public:
  std::size_t Bound(std::size_t n) const override { return n; }
  std::size_t Run(const unsigned char* in, std::size_t n, bool /*final*/, unsigned char* out,
                  std::size_t* written) override {
    const std::size_t units = n / 2;
    int used_default = 0;
    const int bytes = platform::wide_char_to_multi_byte(platform::kCodePage932, units_of(in),
                                                        as_int(units), reinterpret_cast<char*>(out),
                                                        as_int(2 * units), &used_default);
    *written = static_cast<std::size_t>(std::max(bytes, 0));
    if (used_default != 0) {
      // A '?' out is either a '?' in or a substitute ('?' is never a trail byte).
      const auto out_marks = std::count(out, out + *written, '?');
      const auto in_marks = std::count(units_of(in), units_of(in) + units, u'?');
      substitutions_ += out_marks - in_marks;
    }
    return 2 * units;
  }
  std::int64_t substitutions() const { return substitutions_; }

 private:
  std::int64_t substitutions_ = 0;
};

bool is_high_surrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }

// UTF-16 to UTF-8. A high surrogate at the end waits for its partner.
class Utf8Encode final : public Stage {
 public:
  explicit Utf8Encode(bool write_bom) : bom_pending_(write_bom) {}
  std::size_t Bound(std::size_t n) const override { return 3 * (n / 2) + 3; }
  std::size_t Run(const unsigned char* in, std::size_t n, bool final, unsigned char* out,
                  std::size_t* written) override {
    unsigned char* o = out;
    if (bom_pending_) {
      o = std::copy(std::begin(kUtf8Bom), std::end(kUtf8Bom), o);
      bom_pending_ = false;
    }
    std::size_t units = n / 2;
    if (!final && units > 0 && is_high_surrogate(units_of(in)[units - 1])) --units;
    const int bytes =
        platform::wide_char_to_multi_byte(platform::kCodePageUtf8, units_of(in), as_int(units),
                                          reinterpret_cast<char*>(o), as_int(3 * units), nullptr);
    *written = static_cast<std::size_t>(o - out) + static_cast<std::size_t>(std::max(bytes, 0));
    return 2 * units;
  }

 private:
  bool bom_pending_;
};

// Native UTF-16 units to LE or BE bytes.
class Utf16Encode final : public Stage {
 public:
  Utf16Encode(bool big, bool write_bom) : big_(big), bom_pending_(write_bom) {}
  std::size_t Bound(std::size_t n) const override { return n + 2; }
  std::size_t Run(const unsigned char* in, std::size_t n, bool /*final*/, unsigned char* out,
                  std::size_t* written) override {
    unsigned char* o = out;
    if (bom_pending_) {
      *o++ = big_ ? 0xFE : 0xFF;
      *o++ = big_ ? 0xFF : 0xFE;
      bom_pending_ = false;
    }
    const std::size_t units = n / 2;
    const char16_t* u = units_of(in);
    for (std::size_t i = 0; i < units; ++i) {
      const auto hi = static_cast<unsigned char>(u[i] >> 8);
      const auto lo = static_cast<unsigned char>(u[i]);
      *o++ = big_ ? hi : lo;
      *o++ = big_ ? lo : hi;
    }
    *written = static_cast<std::size_t>(o - out);
    return 2 * units;
  }

 private:
  const bool big_;
  bool bom_pending_;
};

// Line ends to LF or CR LF, on bytes or on native UTF-16 units. A CR at the
// end waits: a LF may follow it.
template <class Unit>
class LineEnds final : public Stage {
 public:
  explicit LineEnds(bool crlf) : crlf_(crlf) {}
  std::size_t Bound(std::size_t n) const override { return 2 * n; }
  std::size_t Run(const unsigned char* in, std::size_t n, bool final, unsigned char* out,
                  std::size_t* written) override {
    const Unit* p = reinterpret_cast<const Unit*>(in);
    const std::size_t count = n / sizeof(Unit);
    Unit* o = reinterpret_cast<Unit*>(out);
    std::size_t i = 0;
    while (i < count) {
      const Unit c = p[i];
      if (c != kCr && c != kLf) {
        *o++ = c;
        ++i;
        continue;
      }
      if (c == kCr) {
        if (i + 1 == count && !final) break;
        if (i + 1 < count && p[i + 1] == kLf) ++i;
      }
      ++i;
      if (crlf_) *o++ = kCr;
      *o++ = kLf;
    }
    *written = static_cast<std::size_t>(o - reinterpret_cast<Unit*>(out)) * sizeof(Unit);
    return i * sizeof(Unit);
  }

 private:
  const bool crlf_;
};

// System::mb_convert_kana on whole lines (up to each LF; a NUL, which would end
// the text there, is passed on by itself). A line longer than a slice is cut at
// a character boundary.
class Kana final : public Stage {
 public:
  Kana(std::string options, bool wide) : options_(std::move(options)), wide_(wide) {}
  // A character comes out at most twice its bytes (half-width to full width in
  // Shift_JIS, a voiced kana to kana and mark in UTF-16); twice that for room.
  std::size_t Bound(std::size_t n) const override { return 4 * n + 4; }
  std::size_t MaxHold() const override { return kSlice + kHold; }
  std::size_t Run(const unsigned char* in, std::size_t n, bool final, unsigned char* out,
                  std::size_t* written) override {
    const std::size_t unit = wide_ ? 2 : 1;
    std::size_t k = n - n % unit;
    if (!final) {
      std::size_t end = k;  // just after the last LF
      while (end >= unit && !is(in, end - unit, kLf)) end -= unit;
      if (k - end < kSlice) {
        k = end;  // the rest waits for the end of its line
      } else if (wide_) {
        if (is_high_surrogate(units_of(in)[k / 2 - 1])) k -= 2;
      } else {
        k = whole_pairs(in, k, sjis_lead);
      }
    }
    unsigned char* o = out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= k; i += unit) {
      if (i < k && !is(in, i, 0)) continue;
      o = Convert(in + start, i - start, o);
      if (i < k) o = std::copy(in + i, in + i + unit, o);  // the NUL
      start = i + unit;
    }
    *written = static_cast<std::size_t>(o - out);
    return k;
  }

 private:
  bool is(const unsigned char* in, std::size_t i, char16_t c) const {
    return wide_ ? units_of(in)[i / 2] == c : in[i] == c;
  }
  unsigned char* Convert(const unsigned char* in, std::size_t n, unsigned char* out) const {
    if (n == 0) return out;
    C_String text;
    text.SetBytes(in, 0, as_int(n), as_int(n));
    const C_String done =
        System::mb_convert_kana(text, options_.c_str(), wide_ ? "UTF-16" : "SJIS");
    const auto length = static_cast<std::size_t>(done.Length());
    assert(length <= 4 * n + 4);
    return std::copy(done.GetString(), done.GetString() + length, out);
  }
  const std::string options_;
  const bool wide_;
};

enum class Enc { kInvalid, kSjis, kEuc, kJis, kUtf8, kUtf16, kUtf16Le, kUtf16Be };

Enc enc_of(CharCode::CHAR_TYPE type) {
  switch (type) {
    case CharCode::SJIS:
    case CharCode::CP932:
      return Enc::kSjis;
    case CharCode::EUC:
      return Enc::kEuc;
    case CharCode::JIS:
    case CharCode::ISO2022JP:
      return Enc::kJis;
    case CharCode::UTF8:
      return Enc::kUtf8;
    case CharCode::UTF16:
      return Enc::kUtf16;
    case CharCode::UTF16LE:
      return Enc::kUtf16Le;
    case CharCode::UTF16BE:
      return Enc::kUtf16Be;
    default:
      return Enc::kInvalid;
  }
}

bool is_legacy(Enc e) { return e == Enc::kSjis || e == Enc::kEuc || e == Enc::kJis; }
bool is_utf16(Enc e) { return e == Enc::kUtf16 || e == Enc::kUtf16Le || e == Enc::kUtf16Be; }

}  // namespace

// The stages in order, each with its input buffer: bytes held back from its
// last run, then what the stage before it wrote. Buffers are char16_t storage
// so that the UTF-16 stages read aligned units.
struct C_StreamConverter::Impl {
  struct Link {
    std::unique_ptr<Stage> stage;
    std::unique_ptr<char16_t[]> storage;
    std::size_t capacity = 0;  // bytes
    std::size_t fill = 0;
    unsigned char* data() { return reinterpret_cast<unsigned char*>(storage.get()); }
  };

  Sink sink;
  bool valid = false;
  bool failed = false;
  bool finished = false;
  std::vector<Link> links;
  std::unique_ptr<char16_t[]> out;  // the last stage's output
  const Cp932Encode* counter = nullptr;

  template <class S, class... Args>
  S* Add(Args&&... args) {
    Link link;
    auto stage = std::make_unique<S>(std::forward<Args>(args)...);
    S* raw = stage.get();
    link.stage = std::move(stage);
    links.push_back(std::move(link));
    return raw;
  }

  void Build(Enc from, Enc to, const tag_Options& options) {
    const LINE_END eol = options.line_end;
    const bool convert_eol = eol == LINE_END_LF || eol == LINE_END_CRLF;
    if (from == to && !is_utf16(from) && options.kana.empty()) {
      if (convert_eol) Add<LineEnds<unsigned char>>(eol == LINE_END_CRLF);
      return;
    }
    const bool wide = !(is_legacy(from) && is_legacy(to));
    switch (from) {
      case Enc::kEuc:
        Add<EucToSjis>();
        break;
      case Enc::kJis:
        Add<JisToSjis>(eol == LINE_END_LIBRARY);
        break;
      default:
        break;
    }
    if (wide) {
      if (is_legacy(from)) Add<Cp932Decode>();
      if (from == Enc::kUtf8) Add<Utf8Decode>(options.skip_bom);
      if (is_utf16(from)) {
        const Order order = from == Enc::kUtf16Be   ? Order::kBig
                            : from == Enc::kUtf16Le ? Order::kLittle
                                                    : Order::kFromBom;
        Add<Utf16Decode>(order, options.skip_bom);
      }
    }
    if (convert_eol) {
      if (wide) {
        Add<LineEnds<char16_t>>(eol == LINE_END_CRLF);
      } else {
        Add<LineEnds<unsigned char>>(eol == LINE_END_CRLF);
      }
    }
    if (!options.kana.empty()) Add<Kana>(options.kana, wide);
    if (wide) {
      if (is_legacy(to)) counter = Add<Cp932Encode>();
      if (to == Enc::kUtf8) Add<Utf8Encode>(options.write_bom);
      if (is_utf16(to)) Add<Utf16Encode>(to == Enc::kUtf16Be, options.write_bom);
    }
    if (to == Enc::kEuc) Add<SjisToEuc>();
    if (to == Enc::kJis) Add<SjisToJis>(eol != LINE_END_LIBRARY);
  }

  void Allocate() {
    std::size_t in = kSlice;  // the most new input a link gets at once
    for (Link& link : links) {
      link.capacity = link.stage->MaxHold() + in;
      link.storage = std::make_unique_for_overwrite<char16_t[]>((link.capacity + 1) / 2);
      in = link.stage->Bound(link.capacity);
    }
    if (!links.empty()) out = std::make_unique_for_overwrite<char16_t[]>((in + 1) / 2);
  }

  bool Emit(const unsigned char* data, std::size_t n) {
    if (n == 0 || failed) return !failed;
    if (!sink(reinterpret_cast<const char*>(data), n)) failed = true;
    return !failed;
  }

  // Runs link k over its buffer and passes the output down the chain.
  bool RunFrom(std::size_t k, bool final) {
    for (; k < links.size(); ++k) {
      Link& link = links[k];
      const bool last = k + 1 == links.size();
      unsigned char* dest = last ? reinterpret_cast<unsigned char*>(out.get())
                                 : links[k + 1].data() + links[k + 1].fill;
      std::size_t written = 0;
      const std::size_t used = link.stage->Run(link.data(), link.fill, final, dest, &written);
      assert(used <= link.fill && link.fill - used <= link.stage->MaxHold());
      std::memmove(link.data(), link.data() + used, link.fill - used);
      link.fill -= used;
      if (last) return Emit(dest, written);
      links[k + 1].fill += written;
      assert(links[k + 1].fill <= links[k + 1].capacity);
    }
    return !failed;
  }

  bool Write(const unsigned char* data, std::size_t n) {
    if (links.empty()) return Emit(data, n);
    while (n > 0 && !failed) {
      const std::size_t take = std::min(n, kSlice);
      Link& first = links.front();
      std::memcpy(first.data() + first.fill, data, take);
      first.fill += take;
      data += take;
      n -= take;
      RunFrom(0, false);
    }
    return !failed;
  }
};

C_StreamConverter::C_StreamConverter(CharCode::CHAR_TYPE from, CharCode::CHAR_TYPE to, Sink sink)
    : C_StreamConverter(from, to, std::move(sink), tag_Options()) {}

C_StreamConverter::C_StreamConverter(CharCode::CHAR_TYPE from, CharCode::CHAR_TYPE to, Sink sink,
                                     const tag_Options& options)
    : impl_(std::make_unique<Impl>()) {
  impl_->sink = std::move(sink);
  const Enc in = enc_of(from);
  const Enc out = enc_of(to);
  impl_->valid = in != Enc::kInvalid && out != Enc::kInvalid && impl_->sink != nullptr;
  if (!impl_->valid) return;
  // UTF-16 output without a named order is little-endian.
  impl_->Build(in, out == Enc::kUtf16 ? Enc::kUtf16Le : out, options);
  impl_->Allocate();
}

C_StreamConverter::~C_StreamConverter() = default;

int C_StreamConverter::IsValid() const { return impl_->valid ? 1 : 0; }

int C_StreamConverter::Write(const void* data, std::size_t size) {
  if (!impl_->valid || impl_->finished || impl_->failed) return 0;
  if (size == 0) return 1;
  if (data == nullptr) return 0;
  return impl_->Write(static_cast<const unsigned char*>(data), size) ? 1 : 0;
}

int C_StreamConverter::Finish() {
  if (!impl_->valid || impl_->finished || impl_->failed) return 0;
  impl_->finished = true;
  if (impl_->links.empty()) return 1;
  return impl_->RunFrom(0, true) ? 1 : 0;
}

std::int64_t C_StreamConverter::GetSubstitutionCount() const {
  return impl_->counter != nullptr ? impl_->counter->substitutions() : 0;
}

}  // namespace nokra
