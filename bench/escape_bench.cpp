// HTML escaping and unescaping of 1 MiB of Shift_JIS markup: the string forms,
// the buffer forms into a reused buffer, and beside them the plain std::string
// loop a user would write for the same job. Bytes per second count each run's
// input.
#include <benchmark/benchmark.h>
#include <nokra/encoding/system.h>

#include <cstdint>
#include <string>

#include "bench_support.h"

namespace {

using nokra::C_String;
using nokra::C_StringMemory;
using nokra::C_WString;
using nokra::C_WStringMemory;
using nokra::CharCode;
using nokra::common::System;

constexpr std::size_t kTextBytes = 1 << 20;

// Japanese prose in list items with attributes, quotes and entities: every
// markup character of the HTML table occurs, several per line.
const std::string& Markup() {
  // Built once on first call by a lambda run in a static initializer, so every benchmark shares
  // the same text and none of them times its construction.
  static const std::string text = [] {
    const std::string prose = nokra::bench::JapaneseSjis(1);  // one paragraph
    std::string out;
    // Whole records are appended until the text reaches at least kTextBytes, so the last record is
    // usually cut by the resize below.
    while (out.size() < kTextBytes) {
      out += "<li class=\"item\"><a href=\"/list?id=42&amp;lang=ja\" title='note'>";
      out += prose;
      out += "</a> \"1 < 2 & 3 > 2\"</li>\r\n";
    }
    // The resize can split a two-byte Shift_JIS character, leaving a lone lead byte at the end.
    out.resize(kTextBytes);
    // Cut on a character boundary: drop a lead byte left alone at the end.
    std::size_t i = 0;
    while (i < out.size()) i += System::sjis_char_bytes_count(static_cast<unsigned char>(out[i]));
    // The walk steps from byte 0 by character width; if the last step overshoots, the final byte
    // is a lead byte without its trail. For example, a two-byte character starting at 1048575
    // takes i to 1048577 > 1048576, so one byte is dropped.
    if (i > out.size()) out.pop_back();
    return out;
  }();
  return text;
}

// Escaped form of Markup, built once with the buffer form. It is the input of every byte decoding
// benchmark, so they all decode the same text.
const std::string& Escaped() {
  static const std::string text = [] {
    C_StringMemory m;
    System::htmlspecialchars_fast(&m, Markup().c_str(), 2, CharCode::SJIS);
    // The string is built from Get() and Length() rather than from a NUL-terminated read.
    return std::string(m.Get(), m.Length());
  }();
  return text;
}

// UTF-16 form of Markup, converted once outside any timed loop for the wide benchmarks.
const std::u16string& WideMarkup() {
  static const std::u16string text = [] {
    const C_WString w = System::sjis_to_utf16(C_String(Markup().c_str()));
    return std::u16string(w.GetString(), static_cast<std::size_t>(w.Length()));
  }();
  return text;
}

// Escaped UTF-16 text, the shared input of the wide decoding benchmarks.
const std::u16string& WideEscaped() {
  static const std::u16string text = [] {
    C_WStringMemory m;
    System::_htmlspecialchars_fast_w(&m, WideMarkup().c_str(), 2);
    return std::u16string(m.Get(), m.Length());
  }();
  return text;
}

void Bytes(benchmark::State& state, std::size_t size) {
  // Reports iterations times the given byte count, so 100 iterations over 1048576 bytes give
  // 104857600 bytes.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}

// ---- the plain loops a user would write ----

template <class S>
void PlainEscapeInto(const S& in, S* out) {
  using T = typename S::value_type;
  // clear() keeps capacity, so a caller that passes the same string on every iteration allocates
  // only on the first pass.
  out->clear();
  // One eighth is added for growth: 1048576 input units reserve 1179648. If there are more
  // entities than that, append grows the string again.
  out->reserve(in.size() + in.size() / 8);
  // Works per code unit. Shift_JIS trail bytes start at 0x40, so none of these five ASCII bytes
  // occurs inside a double-byte character.
  for (T c : in) {
    switch (c) {
      case T('&'):
        out->append({T('&'), T('a'), T('m'), T('p'), T(';')});
        break;
      case T('"'):
        out->append({T('&'), T('q'), T('u'), T('o'), T('t'), T(';')});
        break;
      case T('\''):
        out->append({T('&'), T('#'), T('0'), T('3'), T('9'), T(';')});
        break;
      case T('<'):
        out->append({T('&'), T('l'), T('t'), T(';')});
        break;
      case T('>'):
        out->append({T('&'), T('g'), T('t'), T(';')});
        break;
      default:
        out->push_back(c);
    }
  }
}

template <class S>
void PlainUnescapeInto(const S& in, S* out) {
  using T = typename S::value_type;
  // Static per instantiation, so char and char16_t each build their five patterns once.
  static const S amp{T('&'), T('a'), T('m'), T('p'), T(';')};
  static const S quot{T('&'), T('q'), T('u'), T('o'), T('t'), T(';')};
  static const S apos{T('&'), T('#'), T('0'), T('3'), T('9'), T(';')};
  static const S lt{T('&'), T('l'), T('t'), T(';')};
  static const S gt{T('&'), T('g'), T('t'), T(';')};
  out->clear();
  // Every entity is longer than its character, so the output never exceeds the input.
  out->reserve(in.size());
  for (std::size_t i = 0; i < in.size();) {
    if (in[i] == T('&')) {
      // compare() clamps the count to what remains, so an entity cut off at the end, such as a
      // trailing "&am", compares unequal and its '&' is copied as is.
      if (in.compare(i, amp.size(), amp) == 0) {
        out->push_back(T('&'));
        i += amp.size();
        continue;
      }
      if (in.compare(i, quot.size(), quot) == 0) {
        out->push_back(T('"'));
        i += quot.size();
        continue;
      }
      if (in.compare(i, apos.size(), apos) == 0) {
        out->push_back(T('\''));
        i += apos.size();
        continue;
      }
      if (in.compare(i, lt.size(), lt) == 0) {
        out->push_back(T('<'));
        i += lt.size();
        continue;
      }
      if (in.compare(i, gt.size(), gt) == 0) {
        out->push_back(T('>'));
        i += gt.size();
        continue;
      }
    }
    // Plain characters, and any '&' that starts none of the five forms, advance by one.
    out->push_back(in[i++]);
  }
}

// ---- escaping ----

void BM_Htmlspecialchars(benchmark::State& state) {
  // Conversion to C_String happens once, outside the timed loop.
  const C_String input(Markup().c_str());
  for (auto _ : state) {
    // The result is a new C_String on each iteration, so its allocation is timed. The charset is
    // passed by name here and as a CharCode in the buffer forms.
    C_String out = System::htmlspecialchars(input, 2, "SJIS");
    benchmark::DoNotOptimize(out.GetString());
  }
  Bytes(state, Markup().size());
}
BENCHMARK(BM_Htmlspecialchars);

void BM_PlainLoopEscapeNewString(benchmark::State& state) {
  for (auto _ : state) {
    // Declared inside the loop, so every iteration starts with no capacity, unlike the Reused
    // variant.
    std::string out;
    PlainEscapeInto(Markup(), &out);
    benchmark::DoNotOptimize(out.data());
  }
  Bytes(state, Markup().size());
}
BENCHMARK(BM_PlainLoopEscapeNewString);

void BM_HtmlspecialcharsFast(benchmark::State& state) {
  // The buffer lives across iterations, so each run writes into memory left from the previous one.
  C_StringMemory buffer;
  for (auto _ : state) {
    System::htmlspecialchars_fast(&buffer, Markup().c_str(), 2, CharCode::SJIS);
    benchmark::DoNotOptimize(buffer.Get());
  }
  Bytes(state, Markup().size());
}
BENCHMARK(BM_HtmlspecialcharsFast);

void BM_XmlspecialcharsFast(benchmark::State& state) {
  C_StringMemory buffer;
  for (auto _ : state) {
    System::xmlspecialchars_fast(&buffer, Markup().c_str(), CharCode::SJIS);
    benchmark::DoNotOptimize(buffer.Get());
  }
  Bytes(state, Markup().size());
}
BENCHMARK(BM_XmlspecialcharsFast);

void BM_PlainLoopEscapeReused(benchmark::State& state) {
  std::string out;
  for (auto _ : state) {
    PlainEscapeInto(Markup(), &out);
    benchmark::DoNotOptimize(out.data());
  }
  Bytes(state, Markup().size());
}
BENCHMARK(BM_PlainLoopEscapeReused);

void BM_HtmlspecialcharsFastW(benchmark::State& state) {
  C_WStringMemory buffer;
  for (auto _ : state) {
    System::_htmlspecialchars_fast_w(&buffer, WideMarkup().c_str(), 2);
    benchmark::DoNotOptimize(buffer.Get());
  }
  // The count is doubled because each UTF-16 code unit is two bytes; this measures UTF-16 bytes,
  // not the Shift_JIS source size.
  Bytes(state, 2 * WideMarkup().size());
}
BENCHMARK(BM_HtmlspecialcharsFastW);

void BM_PlainLoopEscapeReusedW(benchmark::State& state) {
  std::u16string out;
  for (auto _ : state) {
    PlainEscapeInto(WideMarkup(), &out);
    benchmark::DoNotOptimize(out.data());
  }
  Bytes(state, 2 * WideMarkup().size());
}
BENCHMARK(BM_PlainLoopEscapeReusedW);

// ---- unescaping ----

void BM_HtmlspecialcharsDecode(benchmark::State& state) {
  const C_String input(Escaped().c_str());
  for (auto _ : state) {
    C_String out = System::htmlspecialchars_decode(input, "SJIS");
    benchmark::DoNotOptimize(out.GetString());
  }
  // Bytes are counted on the escaped input, which is longer than Markup.
  Bytes(state, Escaped().size());
}
BENCHMARK(BM_HtmlspecialcharsDecode);

void BM_PlainLoopDecodeNewString(benchmark::State& state) {
  for (auto _ : state) {
    std::string out;
    PlainUnescapeInto(Escaped(), &out);
    benchmark::DoNotOptimize(out.data());
  }
  Bytes(state, Escaped().size());
}
BENCHMARK(BM_PlainLoopDecodeNewString);

void BM_HtmlspecialcharsDecodeFast(benchmark::State& state) {
  C_StringMemory buffer;
  for (auto _ : state) {
    System::htmlspecialchars_decode_fast(&buffer, Escaped().c_str());
    benchmark::DoNotOptimize(buffer.Get());
  }
  Bytes(state, Escaped().size());
}
BENCHMARK(BM_HtmlspecialcharsDecodeFast);

void BM_PlainLoopDecodeReused(benchmark::State& state) {
  std::string out;
  for (auto _ : state) {
    PlainUnescapeInto(Escaped(), &out);
    benchmark::DoNotOptimize(out.data());
  }
  Bytes(state, Escaped().size());
}
BENCHMARK(BM_PlainLoopDecodeReused);

void BM_HtmlspecialcharsDecodeFastW(benchmark::State& state) {
  C_WStringMemory buffer;
  for (auto _ : state) {
    System::_htmlspecialchars_decode_fast_w(&buffer, WideEscaped().c_str());
    benchmark::DoNotOptimize(buffer.Get());
  }
  Bytes(state, 2 * WideEscaped().size());
}
BENCHMARK(BM_HtmlspecialcharsDecodeFastW);

void BM_PlainLoopDecodeReusedW(benchmark::State& state) {
  std::u16string out;
  for (auto _ : state) {
    PlainUnescapeInto(WideEscaped(), &out);
    benchmark::DoNotOptimize(out.data());
  }
  Bytes(state, 2 * WideEscaped().size());
}
BENCHMARK(BM_PlainLoopDecodeReusedW);

}  // namespace

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
