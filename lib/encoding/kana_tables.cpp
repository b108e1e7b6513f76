// The kana, small-kana, symbol and mark tables in Shift_JIS, and their UTF-8
// twins built from them on first use.
#include <nokra/encoding/system.h>

#include <cstring>
#include <iterator>

#include "encoding/kana_internal.h"

namespace nokra::detail {

// Searched in this order: the base kana come before their voiced and semi-voiced
// forms, which the half-width converter relies on when it joins a sound mark.
// clang-format off
const tag_KanaRow kKanaRows[] = {
  // half        hiragana     katakana     flags
  {"\xB0",        "\x81\x5B",  "\x81\x5B",  0},   //  0 ｰ ー ー
  {"\xB1",        "\x82\xA0",  "\x83\x41",  0},   //  1 ｱ あ ア
  {"\xB2",        "\x82\xA2",  "\x83\x43",  0},   //  2 ｲ い イ
  {"\xB3",        "\x82\xA4",  "\x83\x45",  0},   //  3 ｳ う ウ
  {"\xB4",        "\x82\xA6",  "\x83\x47",  0},   //  4 ｴ え エ
  {"\xB5",        "\x82\xA8",  "\x83\x49",  0},   //  5 ｵ お オ
  {"\xB6",        "\x82\xA9",  "\x83\x4A",  1},   //  6 ｶ か カ
  {"\xB7",        "\x82\xAB",  "\x83\x4C",  1},   //  7 ｷ き キ
  {"\xB8",        "\x82\xAD",  "\x83\x4E",  1},   //  8 ｸ く ク
  {"\xB9",        "\x82\xAF",  "\x83\x50",  1},   //  9 ｹ け ケ
  {"\xBA",        "\x82\xB1",  "\x83\x52",  1},   // 10 ｺ こ コ
  {"\xBB",        "\x82\xB3",  "\x83\x54",  1},   // 11 ｻ さ サ
  {"\xBC",        "\x82\xB5",  "\x83\x56",  1},   // 12 ｼ し シ
  {"\xBD",        "\x82\xB7",  "\x83\x58",  1},   // 13 ｽ す ス
  {"\xBE",        "\x82\xB9",  "\x83\x5A",  1},   // 14 ｾ せ セ
  {"\xBF",        "\x82\xBB",  "\x83\x5C",  1},   // 15 ｿ そ ソ
  {"\xC0",        "\x82\xBD",  "\x83\x5E",  1},   // 16 ﾀ た タ
  {"\xC1",        "\x82\xBF",  "\x83\x60",  1},   // 17 ﾁ ち チ
  {"\xC2",        "\x82\xC2",  "\x83\x63",  1},   // 18 ﾂ つ ツ
  {"\xC3",        "\x82\xC4",  "\x83\x65",  1},   // 19 ﾃ て テ
  {"\xC4",        "\x82\xC6",  "\x83\x67",  1},   // 20 ﾄ と ト
  {"\xC5",        "\x82\xC8",  "\x83\x69",  0},   // 21 ﾅ な ナ
  {"\xC6",        "\x82\xC9",  "\x83\x6A",  0},   // 22 ﾆ に ニ
  {"\xC7",        "\x82\xCA",  "\x83\x6B",  0},   // 23 ﾇ ぬ ヌ
  {"\xC8",        "\x82\xCB",  "\x83\x6C",  0},   // 24 ﾈ ね ネ
  {"\xC9",        "\x82\xCC",  "\x83\x6D",  0},   // 25 ﾉ の ノ
  {"\xCA",        "\x82\xCD",  "\x83\x6E",  3},   // 26 ﾊ は ハ
  {"\xCB",        "\x82\xD0",  "\x83\x71",  3},   // 27 ﾋ ひ ヒ
  {"\xCC",        "\x82\xD3",  "\x83\x74",  3},   // 28 ﾌ ふ フ
  {"\xCD",        "\x82\xD6",  "\x83\x77",  3},   // 29 ﾍ へ ヘ
  {"\xCE",        "\x82\xD9",  "\x83\x7A",  3},   // 30 ﾎ ほ ホ
  {"\xCF",        "\x82\xDC",  "\x83\x7D",  0},   // 31 ﾏ ま マ
  {"\xD0",        "\x82\xDD",  "\x83\x7E",  0},   // 32 ﾐ み ミ
  {"\xD1",        "\x82\xDE",  "\x83\x80",  0},   // 33 ﾑ む ム
  {"\xD2",        "\x82\xDF",  "\x83\x81",  0},   // 34 ﾒ め メ
  {"\xD3",        "\x82\xE0",  "\x83\x82",  0},   // 35 ﾓ も モ
  {"\xD4",        "\x82\xE2",  "\x83\x84",  0},   // 36 ﾔ や ヤ
  {"\xD5",        "\x82\xE4",  "\x83\x86",  0},   // 37 ﾕ ゆ ユ
  {"\xD6",        "\x82\xE6",  "\x83\x88",  0},   // 38 ﾖ よ ヨ
  {"\xD7",        "\x82\xE7",  "\x83\x89",  0},   // 39 ﾗ ら ラ
  {"\xD8",        "\x82\xE8",  "\x83\x8A",  0},   // 40 ﾘ り リ
  {"\xD9",        "\x82\xE9",  "\x83\x8B",  0},   // 41 ﾙ る ル
  {"\xDA",        "\x82\xEA",  "\x83\x8C",  0},   // 42 ﾚ れ レ
  {"\xDB",        "\x82\xEB",  "\x83\x8D",  0},   // 43 ﾛ ろ ロ
  {"\xDC",        "\x82\xED",  "\x83\x8F",  0},   // 44 ﾜ わ ワ
  {"\xA6",        "\x82\xF0",  "\x83\x92",  0},   // 45 ｦ を ヲ
  {"\xDD",        "\x82\xF1",  "\x83\x93",  0},   // 46 ﾝ ん ン
  {"\xB6\xDE",    "\x82\xAA",  "\x83\x4B",  4},   // 47 ｶﾞ が ガ
  {"\xB7\xDE",    "\x82\xAC",  "\x83\x4D",  4},   // 48 ｷﾞ ぎ ギ
  {"\xB8\xDE",    "\x82\xAE",  "\x83\x4F",  4},   // 49 ｸﾞ ぐ グ
  {"\xB9\xDE",    "\x82\xB0",  "\x83\x51",  4},   // 50 ｹﾞ げ ゲ
  {"\xBA\xDE",    "\x82\xB2",  "\x83\x53",  4},   // 51 ｺﾞ ご ゴ
  {"\xBB\xDE",    "\x82\xB4",  "\x83\x55",  4},   // 52 ｻﾞ ざ ザ
  {"\xBC\xDE",    "\x82\xB6",  "\x83\x57",  4},   // 53 ｼﾞ じ ジ
  {"\xBD\xDE",    "\x82\xB8",  "\x83\x59",  4},   // 54 ｽﾞ ず ズ
  {"\xBE\xDE",    "\x82\xBA",  "\x83\x5B",  4},   // 55 ｾﾞ ぜ ゼ
  {"\xBF\xDE",    "\x82\xBC",  "\x83\x5D",  4},   // 56 ｿﾞ ぞ ゾ
  {"\xC0\xDE",    "\x82\xBE",  "\x83\x5F",  4},   // 57 ﾀﾞ だ ダ
  {"\xC1\xDE",    "\x82\xC0",  "\x83\x61",  4},   // 58 ﾁﾞ ぢ ヂ
  {"\xC2\xDE",    "\x82\xC3",  "\x83\x64",  4},   // 59 ﾂﾞ づ ヅ
  {"\xC3\xDE",    "\x82\xC5",  "\x83\x66",  4},   // 60 ﾃﾞ で デ
  {"\xC4\xDE",    "\x82\xC7",  "\x83\x68",  4},   // 61 ﾄﾞ ど ド
  {"\xCA\xDE",    "\x82\xCE",  "\x83\x6F",  4},   // 62 ﾊﾞ ば バ
  {"\xCB\xDE",    "\x82\xD1",  "\x83\x72",  4},   // 63 ﾋﾞ び ビ
  {"\xCC\xDE",    "\x82\xD4",  "\x83\x75",  4},   // 64 ﾌﾞ ぶ ブ
  {"\xCD\xDE",    "\x82\xD7",  "\x83\x78",  4},   // 65 ﾍﾞ べ ベ
  {"\xCE\xDE",    "\x82\xDA",  "\x83\x7B",  4},   // 66 ﾎﾞ ぼ ボ
  {"\xCA\xDF",    "\x82\xCF",  "\x83\x70",  8},   // 67 ﾊﾟ ぱ パ
  {"\xCB\xDF",    "\x82\xD2",  "\x83\x73",  8},   // 68 ﾋﾟ ぴ ピ
  {"\xCC\xDF",    "\x82\xD5",  "\x83\x76",  8},   // 69 ﾌﾟ ぷ プ
  {"\xCD\xDF",    "\x82\xD8",  "\x83\x79",  8},   // 70 ﾍﾟ ぺ ペ
  {"\xCE\xDF",    "\x82\xDB",  "\x83\x7C",  8},   // 71 ﾎﾟ ぽ ポ
  {"\xDE",        "\x81\x4A",  "\x81\x4A",  0},   // 72 ﾞ ゛ ゛
  {"\xDF",        "\x81\x4B",  "\x81\x4B",  0},   // 73 ﾟ ゜ ゜
  {"", "", "", 0},                                // end of table
};
// clang-format on
static_assert(std::size(kKanaRows) == 74 + 1);

// Searched after the kana table, so half-width ﾜ itself finds わ / ワ first.
// clang-format off
const tag_KanaRow kSmallKanaRows[] = {
  {"\xA7",        "\x82\x9F",  "\x83\x40",  0},   //  0 ｧ ぁ ァ
  {"\xA8",        "\x82\xA1",  "\x83\x42",  0},   //  1 ｨ ぃ ィ
  {"\xA9",        "\x82\xA3",  "\x83\x44",  0},   //  2 ｩ ぅ ゥ
  {"\xAA",        "\x82\xA5",  "\x83\x46",  0},   //  3 ｪ ぇ ェ
  {"\xAB",        "\x82\xA7",  "\x83\x48",  0},   //  4 ｫ ぉ ォ
  {"\xAF",        "\x82\xC1",  "\x83\x62",  0},   //  5 ｯ っ ッ
  {"\xAC",        "\x82\xE1",  "\x83\x83",  0},   //  6 ｬ ゃ ャ
  {"\xAD",        "\x82\xE3",  "\x83\x85",  0},   //  7 ｭ ゅ ュ
  {"\xAE",        "\x82\xE5",  "\x83\x87",  0},   //  8 ｮ ょ ョ
  {"\xDC",        "\x82\xEC",  "\x83\x8E",  0},   //  9 ﾜ ゎ ヮ
  {"", "", "", 0},                                // end of table
};
// clang-format on
static_assert(std::size(kSmallKanaRows) == 10 + 1);

// Full-width symbols (in the hiragana column) by their ASCII byte.
// clang-format off
const tag_KanaRow kSymbolRows[] = {
  {"\x21",        "\x81\x49",  "",          0},   //  0 ! ！
  {"\x23",        "\x81\x94",  "",          0},   //  1 # ＃
  {"\x24",        "\x81\x90",  "",          0},   //  2 $ ＄
  {"\x25",        "\x81\x93",  "",          0},   //  3 % ％
  {"\x26",        "\x81\x95",  "",          0},   //  4 & ＆
  {"\x27",        "\x81\x66",  "",          0},   //  5 ' ’
  {"\x28",        "\x81\x69",  "",          0},   //  6 ( （
  {"\x29",        "\x81\x6A",  "",          0},   //  7 ) ）
  {"\x2A",        "\x81\x96",  "",          0},   //  8 * ＊
  {"\x2B",        "\x81\x7B",  "",          0},   //  9 + ＋
  {"\x2C",        "\x81\x43",  "",          0},   // 10 , ，
  {"\x2D",        "\x81\x7C",  "",          0},   // 11 - －
  {"\x2E",        "\x81\x44",  "",          0},   // 12 . ．
  {"\x2F",        "\x81\x5E",  "",          0},   // 13 / ／
  {"\x3A",        "\x81\x46",  "",          0},   // 14 : ：
  {"\x3B",        "\x81\x47",  "",          0},   // 15 ; ；
  {"\x3C",        "\x81\x83",  "",          0},   // 16 < ＜
  {"\x3D",        "\x81\x81",  "",          0},   // 17 = ＝
  {"\x3E",        "\x81\x84",  "",          0},   // 18 > ＞
  {"\x3F",        "\x81\x48",  "",          0},   // 19 ? ？
  {"\x40",        "\x81\x97",  "",          0},   // 20 @ ＠
  {"\x5B",        "\x81\x6D",  "",          0},   // 21 [ ［
  {"\x5C",        "\x81\x8F",  "",          0},   // 22 \ ￥
  {"\x5D",        "\x81\x6E",  "",          0},   // 23 ] ］
  {"\x5F",        "\x81\x51",  "",          0},   // 24 _ ＿
  {"\x7B",        "\x81\x6F",  "",          0},   // 25 { ｛
  {"\x7C",        "\x81\x62",  "",          0},   // 26 | ｜
  {"\x7D",        "\x81\x70",  "",          0},   // 27 } ｝
  {"\x5E",        "\x81\x4F",  "",          0},   // 28 ^ ＾
  {"", "", "", 0},                                // end of table
};
// clang-format on
static_assert(std::size(kSymbolRows) == 29 + 1);

// clang-format off
const tag_CharBytes kMarks[6] = {
  {1, "\xDE"},             // 0 ﾞ  half-width voiced mark, Shift_JIS
  {3, "\xEF\xBE\x9E"},     // 1 ﾞ  half-width voiced mark, UTF-8
  {1, "\xDF"},             // 2 ﾟ  half-width semi-voiced mark, Shift_JIS
  {3, "\xEF\xBE\x9F"},     // 3 ﾟ  half-width semi-voiced mark, UTF-8
  {2, "\x81\x40"},         // 4    ideographic space, Shift_JIS
  {3, "\xE3\x80\x80"},     // 5    ideographic space, UTF-8
};
// clang-format on

namespace {

template <std::size_t N>
struct Utf8Table {
  tag_KanaRow rows[N] = {};
};

// Copies a Shift_JIS field into its UTF-8 twin; an empty field stays empty.
void to_utf8(const char (&field)[8], char (&twin)[8]) {
  if (field[0] == 0) return;
  const C_String utf8 = common::System::sjis_to_utf8(C_String(field));
  // The longest field, a voiced half-width pair, is six bytes in UTF-8.
  const auto n = static_cast<std::size_t>(utf8.Length());
  std::memcpy(twin, utf8.GetString(), n < sizeof twin ? n : sizeof twin - 1);
}

template <std::size_t N>
Utf8Table<N> utf8_twin(const tag_KanaRow (&rows)[N]) {
  Utf8Table<N> twin;  // the terminating row stays all zero
  for (std::size_t i = 0; i + 1 < N; ++i) {
    to_utf8(rows[i].half, twin.rows[i].half);
    to_utf8(rows[i].hiragana, twin.rows[i].hiragana);
    to_utf8(rows[i].katakana, twin.rows[i].katakana);
    twin.rows[i].flags = rows[i].flags;
  }
  return twin;
}

struct Utf8Twins {
  Utf8Table<std::size(kKanaRows)> kana = utf8_twin(kKanaRows);
  Utf8Table<std::size(kSmallKanaRows)> small_kana = utf8_twin(kSmallKanaRows);
  Utf8Table<std::size(kSymbolRows)> symbols = utf8_twin(kSymbolRows);
};

}  // namespace

const KanaTables& kana_tables(bool utf8) {
  static const KanaTables sjis{false,
                               kKanaRows,
                               kSmallKanaRows,
                               kSymbolRows,
                               &kMarks[kVoicedMarkSjis],
                               &kMarks[kSemiVoicedMarkSjis],
                               &kMarks[kIdeographicSpaceSjis]};
  if (!utf8) return sjis;
  // Built once, on first use; the language makes a concurrent first use wait
  // for the one build instead of racing it.
  static const Utf8Twins twins;
  static const KanaTables tables{true,
                                 twins.kana.rows,
                                 twins.small_kana.rows,
                                 twins.symbols.rows,
                                 &kMarks[kVoicedMarkUtf8],
                                 &kMarks[kSemiVoicedMarkUtf8],
                                 &kMarks[kIdeographicSpaceUtf8]};
  return tables;
}

}  // namespace nokra::detail
