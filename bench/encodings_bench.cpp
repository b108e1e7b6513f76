// System's public conversions (UTF-8, UTF-16, Shift_JIS, EUC-JP, ISO-2022-JP)
// beside glibc iconv and ICU, on 1 MiB and 16 MiB of Japanese prose and markup,
// and the string classes' short conversions beside ICU.
//
// Each conversion is called as a user calls it: nokra through the public
// function, which returns a new string; the peers once allocating their output
// buffer per call (as a caller converting one text does) and once reusing a
// buffer allocated before the loop. Names are Direction/text/size/who; nokra
// runs once per level of conversion kernels this machine has (nokra_avx512,
// nokra_avx2, ..., nokra_scalar), "nokra" being the level it picks. On a
// busy machine, compare with --benchmark_enable_random_interleaving and
// --benchmark_repetitions so that every contender sees the same load.
//
// `nokra_encodings_bench --peak-memory` instead prints the peak resident memory
// of a process converting one 16 MiB text once, for nokra and each peer.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <nokra/encoding/system.h>
#include <sys/wait.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "bench_support.h"
#include "platform/kernels/kernels.h"

namespace {

using nokra::C_String;
using nokra::C_WString;
using nokra::bench::IconvPeer;
using nokra::common::System;

constexpr std::size_t kMiB = 1 << 20;

enum class Enc { kUtf8, kUtf16, kSjis, kEuc, kJis };

// ---------------------------------------------------------------- texts

enum class Kind { kProse, kMarkup };

// ISO-2022-JP has no half-width katakana: the texts for it leave them out.
std::string WithoutHalfWidthKana(const std::string& sjis) {
  std::string out;
  for (std::size_t i = 0; i < sjis.size(); ++i) {
    const auto c = static_cast<unsigned char>(sjis[i]);
    if (System::is_sjis_kanji(c) && i + 1 < sjis.size()) {
      out += sjis[i];
      out += sjis[++i];
    } else if (!System::is_sjis_kana(c)) {
      out += sjis[i];
    }
  }
  return out;
}

std::u16string Utf16Of(const std::string& utf8) {
  const std::string le = IconvPeer("UTF-16LE", "UTF-8").Convert(utf8);
  std::u16string units(le.size() / 2, u'\0');
  std::memcpy(units.data(), le.data(), units.size() * 2);
  return units;
}

// One text in every encoding; the legacy texts for ISO-2022-JP leave out
// half-width katakana.
struct Texts {
  Texts(Kind kind, std::size_t bytes)
      : utf8(kind == Kind::kProse ? nokra::bench::JapaneseUtf8(bytes)
                                  : nokra::bench::JapaneseMarkupUtf8(bytes)),
        utf16(Utf16Of(utf8)),
        sjis(IconvPeer("CP932", "UTF-8").Convert(utf8)),
        euc(IconvPeer("EUC-JP", "CP932").Convert(sjis)),
        sjis_no_kana(WithoutHalfWidthKana(sjis)),
        jis(IconvPeer("ISO-2022-JP", "CP932").Convert(sjis_no_kana)) {}

  std::string utf8;
  std::u16string utf16;
  std::string sjis;
  std::string euc;
  std::string sjis_no_kana;
  std::string jis;
};

// The texts of each kind and size, made once and kept (about 200 MB in all), so
// that runs may be interleaved in any order (--benchmark_enable_random_interleaving).
const Texts& TextsFor(Kind kind, std::size_t bytes) {
  static std::map<std::pair<Kind, std::size_t>, std::unique_ptr<Texts>> texts;
  std::unique_ptr<Texts>& held = texts[{kind, bytes}];
  if (!held) held = std::make_unique<Texts>(kind, bytes);
  return *held;
}

// ---------------------------------------------------------------- directions

enum class Op {
  kUtf8ToUtf16,
  kUtf16ToUtf8,
  kUtf8ToSjis,
  kSjisToUtf8,
  kSjisToUtf16,
  kUtf16ToSjis,
  kSjisToEuc,
  kEucToSjis,
  kSjisToJis,
  kJisToSjis
};

struct Direction {
  Op op;
  const char* name;
  Enc from;
  Enc to;
  // Output room a peer allocates for an input of n units (of its own type).
  std::size_t bound_per_unit;
};

constexpr Direction kDirections[] = {
    {Op::kUtf8ToUtf16, "Utf8ToUtf16", Enc::kUtf8, Enc::kUtf16, 1},
    {Op::kUtf16ToUtf8, "Utf16ToUtf8", Enc::kUtf16, Enc::kUtf8, 3},
    {Op::kUtf8ToSjis, "Utf8ToSjis", Enc::kUtf8, Enc::kSjis, 1},
    {Op::kSjisToUtf8, "SjisToUtf8", Enc::kSjis, Enc::kUtf8, 3},
    {Op::kSjisToUtf16, "SjisToUtf16", Enc::kSjis, Enc::kUtf16, 1},
    {Op::kUtf16ToSjis, "Utf16ToSjis", Enc::kUtf16, Enc::kSjis, 2},
    {Op::kSjisToEuc, "SjisToEuc", Enc::kSjis, Enc::kEuc, 2},
    {Op::kEucToSjis, "EucToSjis", Enc::kEuc, Enc::kSjis, 1},
    {Op::kSjisToJis, "SjisToJis", Enc::kSjis, Enc::kJis, 4},
    {Op::kJisToSjis, "JisToSjis", Enc::kJis, Enc::kSjis, 2},
};

// An encoding's name for iconv, or for ICU, which names CP932 after its table.
const char* NameOf(Enc e, bool icu) {
  switch (e) {
    case Enc::kUtf8:
      return "UTF-8";
    case Enc::kUtf16:
      return "UTF-16LE";
    case Enc::kSjis:
      return icu ? "ibm-943_P15A-2003" : "CP932";
    case Enc::kEuc:
      return "EUC-JP";
    case Enc::kJis:
      return "ISO-2022-JP";
  }
  return "";
}

// The input of a direction as bytes (UTF-16 in memory order).
std::string_view InputOf(const Direction& d, const Texts& t) {
  switch (d.from) {
    case Enc::kUtf8:
      return t.utf8;
    case Enc::kUtf16:
      return {reinterpret_cast<const char*>(t.utf16.data()), t.utf16.size() * 2};
    case Enc::kSjis:
      return d.to == Enc::kJis ? t.sjis_no_kana : t.sjis;
    case Enc::kEuc:
      return t.euc;
    case Enc::kJis:
      return t.jis;
  }
  return {};
}

// The public function of a direction on its input, prepared once as the caller
// would hold it (a string object, or a pointer and a length for the _ forms).
class NokraCall {
 public:
  NokraCall(const Direction& d, std::string_view input) : op_(d.op), input_(input) {
    if (op_ == Op::kUtf8ToUtf16 || op_ == Op::kUtf16ToUtf8) return;  // pointer forms
    if (d.from == Enc::kUtf16) {
      const std::u16string units(reinterpret_cast<const char16_t*>(input.data()), input.size() / 2);
      wide_ = units.c_str();
    } else {
      bytes_ = std::string(input).c_str();
    }
  }
  // Whether the call reads the text from the string object made here alone.
  bool OwnsInput() const { return op_ != Op::kUtf8ToUtf16 && op_ != Op::kUtf16ToUtf8; }

  // The result's length in units.
  int operator()() const {
    switch (op_) {
      case Op::kUtf8ToUtf16:
        return System::_utf8_to_utf16(input_.data(), static_cast<int>(input_.size())).Length();
      case Op::kUtf16ToUtf8:
        return System::_utf16_to_utf8(reinterpret_cast<const char16_t*>(input_.data()),
                                      static_cast<int>(input_.size() / 2))
            .Length();
      case Op::kUtf8ToSjis:
        return System::utf8_to_sjis(bytes_).Length();
      case Op::kSjisToUtf8:
        return System::sjis_to_utf8(bytes_).Length();
      case Op::kSjisToUtf16:
        return System::sjis_to_utf16(bytes_).Length();
      case Op::kUtf16ToSjis:
        return System::utf16_to_sjis(wide_).Length();
      case Op::kSjisToEuc:
        return System::sjis_to_euc(bytes_).Length();
      case Op::kEucToSjis:
        return System::euc_to_sjis(bytes_).Length();
      case Op::kSjisToJis:
        return System::sjis_to_jis(bytes_, 0).Length();
      case Op::kJisToSjis:
        return System::jis_to_sjis(bytes_).Length();
    }
    return 0;
  }

 private:
  Op op_;
  std::string_view input_;
  C_String bytes_;
  C_WString wide_;
};

// ICU at its best for each pair: the UTF-8 string functions between UTF-8 and
// UTF-16, a converter between a code page and UTF-16, and two converters with a
// pivot between two code pages.
class IcuPeer {
 public:
  explicit IcuPeer(const Direction& d) : d_(d) {
    if (d.from != Enc::kUtf16 && d.from != Enc::kUtf8) from_ = Open(NameOf(d.from, true));
    if (d.to != Enc::kUtf16 && d.to != Enc::kUtf8) to_ = Open(NameOf(d.to, true));
    if (d.from == Enc::kUtf8 && d.to != Enc::kUtf16) from_ = Open("UTF-8");
    if (d.to == Enc::kUtf8 && d.from != Enc::kUtf16) to_ = Open("UTF-8");
  }
  ~IcuPeer() {
    if (from_ != nullptr) ucnv_close(from_);
    if (to_ != nullptr) ucnv_close(to_);
  }
  IcuPeer(const IcuPeer&) = delete;
  IcuPeer& operator=(const IcuPeer&) = delete;

  // Converts `in` into `out` (room for `capacity` bytes); the bytes written.
  std::size_t Convert(std::string_view in, char* out, std::size_t capacity) {
    UErrorCode error = U_ZERO_ERROR;
    int32_t n = 0;
    const auto in_size = static_cast<int32_t>(in.size());
    auto* units_out = reinterpret_cast<UChar*>(out);
    const auto* units_in = reinterpret_cast<const UChar*>(in.data());
    const auto unit_room = static_cast<int32_t>(capacity / 2);
    const auto room = static_cast<int32_t>(capacity);
    if (d_.from == Enc::kUtf8 && d_.to == Enc::kUtf16) {
      u_strFromUTF8(units_out, unit_room, &n, in.data(), in_size, &error);
      n *= 2;
    } else if (d_.from == Enc::kUtf16 && d_.to == Enc::kUtf8) {
      u_strToUTF8(out, room, &n, units_in, in_size / 2, &error);
    } else if (d_.to == Enc::kUtf16) {
      n = 2 * ucnv_toUChars(from_, units_out, unit_room, in.data(), in_size, &error);
    } else if (d_.from == Enc::kUtf16) {
      n = ucnv_fromUChars(to_, out, room, units_in, in_size / 2, &error);
    } else {
      UChar pivot[1024];
      UChar* pivot_source = pivot;
      UChar* pivot_target = pivot;
      char* target = out;
      const char* source = in.data();
      ucnv_convertEx(to_, from_, &target, out + capacity, &source, in.data() + in.size(), pivot,
                     &pivot_source, &pivot_target, pivot + 1024, true, true, &error);
      n = static_cast<int32_t>(target - out);
    }
    if (U_FAILURE(error)) throw std::runtime_error(std::string("ICU: ") + u_errorName(error));
    return static_cast<std::size_t>(n);
  }

 private:
  static UConverter* Open(const char* name) {
    UErrorCode error = U_ZERO_ERROR;
    UConverter* cnv = ucnv_open(name, &error);
    if (U_FAILURE(error)) throw std::runtime_error("ucnv_open");
    return cnv;
  }

  const Direction& d_;
  UConverter* from_ = nullptr;
  UConverter* to_ = nullptr;
};

std::size_t OutputBytes(const Direction& d, std::string_view input) {
  const std::size_t units = d.from == Enc::kUtf16 ? input.size() / 2 : input.size();
  return (d.to == Enc::kUtf16 ? 2 : 1) * d.bound_per_unit * units + 64;
}

// A peer's conversion into a buffer of `capacity` bytes.
using PeerConvert = std::function<std::size_t(std::string_view, char*, std::size_t)>;

PeerConvert MakePeer(const Direction& d, bool icu) {
  if (icu) {
    auto peer = std::make_shared<IcuPeer>(d);
    return [peer](std::string_view in, char* out, std::size_t capacity) {
      return peer->Convert(in, out, capacity);
    };
  }
  auto peer = std::make_shared<IconvPeer>(NameOf(d.to, false), NameOf(d.from, false));
  return [peer](std::string_view in, char* out, std::size_t capacity) {
    return peer->ConvertAndFlush(in.data(), in.size(), out, capacity);
  };
}

// ---------------------------------------------------------------- benchmarks

enum class Who { kNokra, kIconvAlloc, kIconvReuse, kIcuAlloc, kIcuReuse };

using nokra::platform::KernelLevel;

// `level`: the kernels nokra runs on (ignored for the peers); -1 for the level
// the library picks.
void Bulk(benchmark::State& state, const Direction& d, Kind kind, std::size_t bytes, Who who,
          int level) {
  const std::string_view input = InputOf(d, TextsFor(kind, bytes));
  if (who == Who::kNokra) {
    std::optional<nokra::platform::detail::ScopedKernelLevel> forced;
    if (level >= 0) forced.emplace(static_cast<KernelLevel>(level));
    const NokraCall call(d, input);
    for (auto _ : state) benchmark::DoNotOptimize(call());
  } else {
    const bool icu = who == Who::kIcuAlloc || who == Who::kIcuReuse;
    const bool reuse = who == Who::kIconvReuse || who == Who::kIcuReuse;
    const PeerConvert convert = MakePeer(d, icu);
    const std::size_t capacity = OutputBytes(d, input);
    std::unique_ptr<char[]> buffer;
    if (reuse) {
      buffer = std::make_unique_for_overwrite<char[]>(capacity);
      convert(input, buffer.get(), capacity);  // the pages are in place before timing
    }
    for (auto _ : state) {
      if (reuse) {
        benchmark::DoNotOptimize(convert(input, buffer.get(), capacity));
      } else {
        const auto out = std::make_unique_for_overwrite<char[]>(capacity);
        benchmark::DoNotOptimize(convert(input, out.get(), capacity));
      }
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

// The first bytes of the Shift_JIS prose, cut on a character boundary.
std::string ShortSjis(std::size_t bytes) {
  std::string in = TextsFor(Kind::kProse, kMiB).sjis.substr(0, bytes);
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (System::is_sjis_kanji(static_cast<unsigned char>(in[i])) && ++i == in.size()) in.pop_back();
  }
  return in;
}

// Short texts through the string classes, beside ICU and iconv converting into
// a buffer on the stack with converters opened before the loop.
void ShortToString(benchmark::State& state, Who who) {
  const C_WString text(ShortSjis(static_cast<std::size_t>(state.range(0))).c_str());
  const std::u16string units(text.GetString(), static_cast<std::size_t>(text.Length()));
  IcuPeer icu(kDirections[5]);
  IconvPeer iconv("CP932", "UTF-16LE");
  char out[256];
  const std::string_view view(reinterpret_cast<const char*>(units.data()), units.size() * 2);
  for (auto _ : state) {
    if (who == Who::kNokra) {
      const C_String bytes = text.ToString();
      benchmark::DoNotOptimize(bytes.GetString());
    } else if (who == Who::kIcuReuse) {
      benchmark::DoNotOptimize(icu.Convert(view, out, sizeof out));
    } else {
      benchmark::DoNotOptimize(iconv.Convert(view.data(), view.size(), out, sizeof out));
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * view.size()));
}

void ShortFromSjis(benchmark::State& state, Who who) {
  const std::string in = ShortSjis(static_cast<std::size_t>(state.range(0)));
  IcuPeer icu(kDirections[4]);
  IconvPeer iconv("UTF-16LE", "CP932");
  char out[256];
  for (auto _ : state) {
    if (who == Who::kNokra) {
      const C_WString text(in.c_str());
      benchmark::DoNotOptimize(text.GetString());
    } else if (who == Who::kIcuReuse) {
      benchmark::DoNotOptimize(icu.Convert(in, out, sizeof out));
    } else {
      benchmark::DoNotOptimize(iconv.Convert(in.data(), in.size(), out, sizeof out));
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

void RegisterAll() {
  const struct {
    Who who;
    const char* name;
  } whos[] = {{Who::kNokra, "nokra"},
              {Who::kIconvAlloc, "iconv_alloc"},
              {Who::kIconvReuse, "iconv_reuse"},
              {Who::kIcuAlloc, "icu_alloc"},
              {Who::kIcuReuse, "icu_reuse"}};
  for (const Kind kind : {Kind::kProse, Kind::kMarkup}) {
    for (const std::size_t bytes : {kMiB, 16 * kMiB}) {
      for (const Direction& d : kDirections) {
        const std::string stem = std::string(d.name) + "/" +
                                 (kind == Kind::kProse ? "prose" : "markup") + "/" +
                                 (bytes == kMiB ? "1MiB" : "16MiB") + "/";
        for (const auto& w : whos) {
          benchmark::RegisterBenchmark((stem + w.name).c_str(), Bulk, d, kind, bytes, w.who, -1)
              ->Unit(benchmark::kMicrosecond);
        }
        for (int level = nokra::platform::kKernelLevelCount - 1; level >= 0; --level) {
          if (nokra::platform::kernels_at(static_cast<KernelLevel>(level)) == nullptr) continue;
          const std::string name =
              stem + "nokra_" + nokra::platform::kernel_level_name(static_cast<KernelLevel>(level));
          benchmark::RegisterBenchmark(name.c_str(), Bulk, d, kind, bytes, Who::kNokra, level)
              ->Unit(benchmark::kMicrosecond);
        }
      }
    }
  }
  for (const auto& w : {whos[0], whos[2], whos[4]}) {
    benchmark::RegisterBenchmark((std::string("ShortToString/") + w.name).c_str(), ShortToString,
                                 w.who)
        ->Arg(8)
        ->Arg(16)
        ->Arg(40);
    benchmark::RegisterBenchmark((std::string("ShortFromSjis/") + w.name).c_str(), ShortFromSjis,
                                 w.who)
        ->Arg(8)
        ->Arg(16)
        ->Arg(40);
  }
}

// ---------------------------------------------------------------- peak memory

long StatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field) + 1));
  }
  return -1;
}

// In a child process: the input alone in memory, the peak reset, one
// conversion; prints the peak resident set in MB (the process's whole peak,
// input included, as a caller holding the text would see it).
void MeasureOne(const Direction& d, Who who, int out_fd) {
  std::string input;
  {
    const Texts texts(Kind::kProse, 16 * kMiB);
    input = std::string(InputOf(d, texts));
  }
  std::unique_ptr<NokraCall> call;
  PeerConvert convert;
  if (who == Who::kNokra) {
    call = std::make_unique<NokraCall>(d, input);
    if (call->OwnsInput()) std::string().swap(input);  // the string object is the input now
  } else {
    convert = MakePeer(d, who == Who::kIcuAlloc);
  }
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
  if (who == Who::kNokra) {
    benchmark::DoNotOptimize((*call)());
  } else {
    const std::size_t capacity = OutputBytes(d, input);
    const auto out = std::make_unique_for_overwrite<char[]>(capacity);
    benchmark::DoNotOptimize(convert(input, out.get(), capacity));
  }
  const long peak = StatusKiB("VmHWM:");
  char line[64];
  const int n = std::snprintf(line, sizeof line, "%.1f", static_cast<double>(peak) * 1024 / 1e6);
  if (write(out_fd, line, static_cast<std::size_t>(n)) != n) _exit(1);
}

std::string Measure(const Direction& d, Who who) {
  int fds[2];
  if (pipe(fds) != 0) return "?";
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    MeasureOne(d, who, fds[1]);
    _exit(0);
  }
  close(fds[1]);
  char buffer[64] = {};
  const ssize_t got = read(fds[0], buffer, sizeof buffer - 1);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : "?";
}

void PrintPeakMemory() {
  std::printf("Peak resident memory (MB) of converting 16 MiB of prose once, input included\n");
  std::printf("%-12s %8s %8s %8s %8s\n", "direction", "nokra", "iconv", "icu", "n/iconv");
  for (const Direction& d : kDirections) {
    const std::string nokra = Measure(d, Who::kNokra);
    const std::string iconv = Measure(d, Who::kIconvAlloc);
    const std::string icu = Measure(d, Who::kIcuAlloc);
    std::printf("%-12s %8s %8s %8s %8.2f\n", d.name, nokra.c_str(), iconv.c_str(), icu.c_str(),
                std::stod(nokra) / std::stod(iconv));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--peak-memory") == 0) {
    PrintPeakMemory();
    return 0;
  }
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
