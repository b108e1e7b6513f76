// Mail headers and messages: decoding a header of many encoded words beside
// GMime's header decoder (Debian: libgmime-3.0-dev), a header of false starts
// (hostile input must stay linear), and whole multipart messages. Bytes per
// second count each run's input; memcpy of the input is the floor.
#include <benchmark/benchmark.h>
#include <gmime/gmime.h>
#include <nokra/encoding/c_mime.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

using nokra::C_MimeDecoder;
using nokra::C_MimeHeader;
using nokra::CharCode;

constexpr std::int64_t kWords[] = {16, 1024, 65536};

// A folded header value of `n` UTF-8 B words (サ each), the usual shape.
std::string Words(std::int64_t n) {
  std::string text;
  for (std::int64_t i = 0; i < n; ++i)
    text += i == 0 ? "=?UTF-8?B?44K1?=" : "\r\n =?UTF-8?B?44K1?=";
  return text;
}

// Starts of words that never end: each stays as it stands.
std::string FalseStarts(std::int64_t n) {
  std::string text;
  for (std::int64_t i = 0; i < n; ++i) text += "=?UTF-8?B?44K1 =?utf-8?q?a=";
  return text;
}

std::string GMimeDecode(const std::string& text) {
  static const bool ready = [] {
    g_mime_init();
    return true;
  }();
  (void)ready;
  char* out = g_mime_utils_header_decode_text(nullptr, text.c_str());
  std::string result = out != nullptr ? out : "";
  g_free(out);
  return result;
}

template <std::string (*Make)(std::int64_t)>
void HeaderNokra(benchmark::State& state) {
  const std::string text = Make(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(C_MimeHeader::Decode(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

template <std::string (*Make)(std::int64_t)>
void HeaderGMime(benchmark::State& state) {
  const std::string text = Make(state.range(0));
  if (GMimeDecode(text) != C_MimeHeader::Decode(text)) {
    state.SkipWithError("GMime's text differs from nokra's");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(GMimeDecode(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

template <std::string (*Make)(std::int64_t)>
void HeaderMemcpy(benchmark::State& state) {
  const std::string text = Make(state.range(0));
  std::string copy(text.size(), '\0');
  for (auto _ : state) {
    std::memcpy(copy.data(), text.data(), text.size());
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

// A multipart message: a quoted-printable Shift_JIS text part and a Base64
// attachment of `n` bytes.
std::string Message(std::int64_t n) {
  std::string m =
      "Subject: =?ISO-2022-JP?B?GyRCMnE1RCRON28bKEI=?=\r\n"
      "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
      "Content-Type: text/plain; charset=Shift_JIS\r\n"
      "Content-Transfer-Encoding: quoted-printable\r\n\r\n";
  for (int i = 0; i < 100; ++i) m += "=82=B1=82=F1=82=C9=82=BF=82=CD text\r\n";
  m += "--b\r\nContent-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\n\r\n";
  for (std::int64_t i = 0; i < n / 57; ++i) m += std::string(76, 'A') + "\r\n";
  return m + "--b--\r\n";
}

void MessageNokra(benchmark::State& state) {
  const std::string text = Message(state.range(0));
  for (auto _ : state) {
    std::size_t out = 0;
    C_MimeDecoder mail(CharCode::UTF8, [&out](const char*, std::size_t n) {
      out += n;
      return true;
    });
    mail.Write(text.data(), text.size());
    mail.Finish();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void Register() {
  for (const std::int64_t n : kWords) {
    benchmark::RegisterBenchmark("MimeHeaderWords/nokra", HeaderNokra<Words>)->Arg(n);
    benchmark::RegisterBenchmark("MimeHeaderWords/GMime", HeaderGMime<Words>)->Arg(n);
    benchmark::RegisterBenchmark("MimeHeaderWords/memcpy", HeaderMemcpy<Words>)->Arg(n);
    benchmark::RegisterBenchmark("MimeHeaderFalseStarts/nokra", HeaderNokra<FalseStarts>)->Arg(n);
    // GMime rescans after each false start: beyond this it takes minutes.
    if (n <= 1024) {
      benchmark::RegisterBenchmark("MimeHeaderFalseStarts/GMime", HeaderGMime<FalseStarts>)->Arg(n);
    }
  }
  for (const std::int64_t n : {4096, 1 << 20, 16 << 20}) {
    benchmark::RegisterBenchmark("MimeMessage/nokra", MessageNokra)->Arg(n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
