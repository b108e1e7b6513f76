// AVX-512 scans: 64 bytes or 32 units a compare, counted with bit masks.
#include <immintrin.h>

#include "platform/kernels/scalar/forms.h"
#include "platform/kernels/x86/avx512/forms.h"

// GCC 12 takes the undefined vectors inside its AVX-512 intrinsics for
// uninitialized values.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// Only F, BW and VL with BMI, BMI2 and POPCNT: these scans use no byte permutes or compresses.
NOKRA_TARGET_REGION("avx512f,avx512bw,avx512vl,bmi,bmi2,popcnt")

namespace nokra::platform::avx512 {
namespace {

// An unaligned 64-byte load, used for both bytes and 16-bit units.
inline __m512i load(const void* p) { return _mm512_loadu_si512(p); }
inline std::size_t count(__mmask64 m) { return static_cast<std::size_t>(_mm_popcnt_u64(m)); }
inline std::size_t count32(__mmask32 m) { return static_cast<std::size_t>(_mm_popcnt_u32(m)); }

}  // namespace

std::size_t ascii_prefix(const unsigned char* p, std::size_t n, unsigned char stop1,
                         unsigned char stop2) {
  std::size_t i = 0;
  const __m512i s1 = _mm512_set1_epi8(static_cast<char>(stop1));
  const __m512i s2 = _mm512_set1_epi8(static_cast<char>(stop2));
  // The test `n - i >= 64` keeps i at most n, so the unsigned subtraction never wraps, and the
  // tail of under 64 bytes goes to the scalar form at p + i.
  for (; n - i >= 64; i += 64) {
    const __m512i v = load(p + i);
    // A set top bit (non-ASCII) or either stop byte ends the prefix, and tzcnt gives the first
    // such lane: a hit mask of 0b1000 returns i + 3.
    const __mmask64 hit =
        _mm512_movepi8_mask(v) | _mm512_cmpeq_epi8_mask(v, s1) | _mm512_cmpeq_epi8_mask(v, s2);
    if (hit != 0) return i + _tzcnt_u64(hit);
  }
  return i + scalar::ascii_prefix(p + i, n - i, stop1, stop2);
}

void widen(const unsigned char* p, std::size_t n, char16_t* out) {
  std::size_t i = 0;
  // 32 bytes, zero-extended to 32 units, make one 64-byte store.
  for (; n - i >= 32; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    _mm512_storeu_si512(out + i, _mm512_cvtepu8_epi16(v));
  }
  scalar::widen(p + i, n - i, out + i);
}

void narrow(const char16_t* p, std::size_t n, unsigned char* out) {
  std::size_t i = 0;
  for (; n - i >= 32; i += 32) {
    // The conversion truncates, so each unit keeps only its low byte.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm512_cvtepi16_epi8(load(p + i)));
  }
  scalar::narrow(p + i, n - i, out + i);
}

ByteCounts count_bytes(const unsigned char* p, std::size_t n, unsigned char b, bool lines) {
  ByteCounts c;
  std::size_t i = 0;
  const __m512i want = _mm512_set1_epi8(static_cast<char>(b));
  const __m512i lf = _mm512_set1_epi8(0x0A);
  const __m512i cr = _mm512_set1_epi8(0x0D);
  unsigned long long cr_before = 0;  // whether the byte before the block is a CR
  for (; n - i >= 64; i += 64) {
    const __m512i v = load(p + i);
    c.bytes += count(_mm512_cmpeq_epi8_mask(v, want));
    if (lines) {
      const __mmask64 is_lf = _mm512_cmpeq_epi8_mask(v, lf);
      const __mmask64 is_cr = _mm512_cmpeq_epi8_mask(v, cr);
      c.lf += count(is_lf);
      // Shifting the CR mask left by one marks the lane after each CR, and cr_before sets lane 0
      // from the previous block's last byte: a CR at lane 63 and an LF at lane 0 of the next block
      // count once.
      c.lf_after_cr += count(is_lf & (is_cr << 1 | cr_before));
      cr_before = is_cr >> 63;
    }
  }
  const ByteCounts rest = scalar::count_bytes(p + i, n - i, b, lines);
  c.bytes += rest.bytes;
  c.lf += rest.lf;
  // The scalar tail cannot see the CR before it, so a CR ending the last whole block followed by
  // an LF at p[i] adds that pair here. The check i < n guards the read.
  c.lf_after_cr += rest.lf_after_cr + (cr_before != 0 && i < n && p[i] == 0x0A);
  return c;
}

std::size_t find_line_end(const unsigned char* p, std::size_t n) {
  std::size_t i = 0;
  for (; n - i >= 64; i += 64) {
    const __m512i v = load(p + i);
    // The first LF or CR, whichever comes first.
    const __mmask64 hit = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(0x0A)) |
                          _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(0x0D));
    if (hit != 0) return i + _tzcnt_u64(hit);
  }
  return i + scalar::find_line_end(p + i, n - i);
}

Utf8Classes classify_utf8(const unsigned char* p, std::size_t n) {
  Utf8Classes c;
  std::size_t i = 0;
  for (; n - i >= 64; i += 64) {
    const __m512i v = load(p + i);
    // Continuation bytes match 10xxxxxx. lead counts bytes from 0xC0 up and lead4 those from 0xF0
    // up, so every lead4 byte is also counted in lead.
    c.continuation +=
        count(_mm512_cmpeq_epi8_mask(_mm512_and_si512(v, _mm512_set1_epi8(static_cast<char>(0xC0))),
                                     _mm512_set1_epi8(static_cast<char>(0x80))));
    c.lead += count(_mm512_cmpge_epu8_mask(v, _mm512_set1_epi8(static_cast<char>(0xC0))));
    c.lead4 += count(_mm512_cmpge_epu8_mask(v, _mm512_set1_epi8(static_cast<char>(0xF0))));
    c.nuls += count(_mm512_testn_epi8_mask(v, v));
  }
  c += scalar::classify_utf8(p + i, n - i);
  return c;
}

Utf16Classes classify_utf16(const char16_t* p, std::size_t n) {
  Utf16Classes c;
  std::size_t i = 0;
  for (; n - i >= 32; i += 32) {
    const __m512i v = load(p + i);
    c.below_80 += count32(_mm512_cmplt_epu16_mask(v, _mm512_set1_epi16(0x80)));
    // This count includes the units already counted in below_80.
    c.below_800 += count32(_mm512_cmplt_epu16_mask(v, _mm512_set1_epi16(0x800)));
    // Masking with 0xF800 and matching 0xD800 catches high and low surrogates alike, D800 to DFFF.
    c.surrogates += count32(
        _mm512_cmpeq_epi16_mask(_mm512_and_si512(v, _mm512_set1_epi16(static_cast<short>(0xF800))),
                                _mm512_set1_epi16(static_cast<short>(0xD800))));
    // Subtracting FF61 and then comparing unsigned below 0x3F takes FF61 to FF9F in one compare,
    // because units below FF61 wrap to high values.
    c.half_width_kana += count32(
        _mm512_cmplt_epu16_mask(_mm512_sub_epi16(v, _mm512_set1_epi16(static_cast<short>(0xFF61))),
                                _mm512_set1_epi16(0x3F)));
  }
  c += scalar::classify_utf16(p + i, n - i);
  return c;
}

}  // namespace nokra::platform::avx512

NOKRA_TARGET_REGION_END
