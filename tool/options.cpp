// The nokra tool's option parser and encoding names.
#include <nokra/encoding/system.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "tool_internal.h"

namespace nokra::tool {

// Scans left to right and returns at the first bad argument, with the values and operands gathered
// so far. Every option is stored under its long name, even when given by its letter. A repeated
// option overwrites the earlier value.
Parsed parse(std::span<const std::string> args, const std::vector<OptionSpec>& specs) {
  Parsed p;
  bool options = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Any word is an operand if it comes after "--", is "-" or empty, or does not start with '-'.
    // For example, in {"-x", "--", "-y"} only "-y" is an operand.
    if (!options || arg == "-" || arg.empty() || arg[0] != '-') {
      p.operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options = false;
      continue;
    }
    // The test above guarantees that arg has at least two characters here, so reading arg[1] is in
    // range.
    if (arg[1] == '-') {
      const std::size_t eq = arg.find('=');
      // The name keeps its leading "--" and stops before any '='. So "--to=UTF-8" gives "--to"
      // with "UTF-8", and "--to=" gives an empty value.
      const std::string name = arg.substr(0, eq);
      const auto spec = std::find_if(specs.begin(), specs.end(),
                                     [&name](const OptionSpec& s) { return name == s.name; });
      if (spec == specs.end()) {
        p.error = "unknown option '" + name + "'";
        return p;
      }
      if (eq != std::string::npos) {
        if (!spec->takes_value) {
          p.error = "option '" + name + "' takes no value";
          return p;
        }
        p.values[name] = arg.substr(eq + 1);
      } else if (spec->takes_value) {
        if (i + 1 >= args.size()) {
          p.error = "option '" + name + "' needs a value";
          return p;
        }
        // The next argument is taken as the value even if it starts with '-'. So "--to -x" stores
        // "-x".
        p.values[name] = args[++i];
      } else {
        // Flags are stored as "", so Parsed::Has tells only whether the flag was given.
        p.values[name] = "";
      }
      continue;
    }
    // One-letter options: flags may be grouped; one that takes a value takes
    // the rest of the word, else the next argument.
    for (std::size_t k = 1; k < arg.size(); ++k) {
      const char letter = arg[k];
      const auto spec = std::find_if(specs.begin(), specs.end(), [letter](const OptionSpec& s) {
        // Specs with short_name 0 have no letter form and never match here.
        return s.short_name != 0 && s.short_name == letter;
      });
      if (spec == specs.end()) {
        p.error = std::string("unknown option '-") + letter + "'";
        return p;
      }
      if (!spec->takes_value) {
        // After a flag, the loop goes on to the next letter, so "-hV" sets both flags.
        p.values[spec->name] = "";
        continue;
      }
      // "-tUTF-8" takes the rest of the word, and "-t UTF-8" takes the next argument. Either way
      // the word is used up, so the loop breaks.
      if (k + 1 < arg.size()) {
        p.values[spec->name] = arg.substr(k + 1);
      } else if (i + 1 < args.size()) {
        p.values[spec->name] = args[++i];
      } else {
        p.error = std::string("option '-") + letter + "' needs a value";
        return p;
      }
      break;
    }
  }
  return p;
}

namespace {

// The names the tool takes for each encoding, the usual one first; letter
// case is ignored.
struct EncodingNames {
  CharCode::CHAR_TYPE type;
  std::vector<const char*> names;
};
// The table is built once, on the first call, as a function-local static.
const std::vector<EncodingNames>& encoding_table() {
  static const std::vector<EncodingNames> table = {
      {CharCode::SJIS, {"Shift_JIS", "SJIS", "Shift-JIS", "CP932", "MS932", "Windows-31J"}},
      {CharCode::EUC, {"EUC-JP", "EUC", "EUCJP", "EUC_JP"}},
      {CharCode::ISO2022JP, {"ISO-2022-JP", "JIS", "ISO2022JP"}},
      {CharCode::UTF8, {"UTF-8", "UTF8"}},
      {CharCode::UTF16, {"UTF-16", "UTF16"}},
      {CharCode::UTF16LE, {"UTF-16LE", "UTF16LE"}},
      {CharCode::UTF16BE, {"UTF-16BE", "UTF16BE"}},
  };
  return table;
}

// Compares case-insensitively over the whole length of both strings, so a prefix does not match.
// For "UTF" against "UTF-8", the loop ends with b[3] == '-', and the result is false. The cast to
// unsigned char keeps toupper defined for bytes 0x80 and above.
bool same_name(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return i == a.size() && b[i] == '\0';
}

}  // namespace

CharCode::CHAR_TYPE encoding_of(const std::string& name) {
  for (const EncodingNames& row : encoding_table()) {
    for (const char* known : row.names) {
      if (same_name(name, known)) return row.type;
    }
  }
  return CharCode::UNKNOWN;
}

// Table rows give their first name. CP932 and JIS are not in the table, so they get fixed names
// here. Any other type gives "?".
const char* encoding_name(CharCode::CHAR_TYPE type) {
  for (const EncodingNames& row : encoding_table()) {
    if (row.type == type) return row.names[0];
  }
  return type == CharCode::CP932 ? "Shift_JIS" : type == CharCode::JIS ? "ISO-2022-JP" : "?";
}

// Each row gives one line, for example "UTF-8 UTF8\n".
std::string encoding_list() {
  std::string text;
  for (const EncodingNames& row : encoding_table()) {
    std::string line = row.names[0];
    for (std::size_t k = 1; k < row.names.size(); ++k) line += std::string(" ") + row.names[k];
    text += line + "\n";
  }
  return text;
}

// Names only the first name of each row, for example "Shift_JIS, EUC-JP, ...".
std::string unknown_encoding(const std::string& name) {
  std::string known;
  for (const EncodingNames& row : encoding_table()) {
    known += (known.empty() ? "" : ", ") + std::string(row.names[0]);
  }
  return "unknown encoding '" + name + "'; known: " + known + " (nokra --list shows every name)";
}

// Returns null for ISO-2022-JP, the UTF-16 types and all other types, so callers must check for
// null.
const char* charset_name(CharCode::CHAR_TYPE type) {
  switch (type) {
    case CharCode::SJIS:
    case CharCode::CP932:
      return "SJIS";
    case CharCode::EUC:
      return "EUC";
    case CharCode::UTF8:
      return "UTF-8";
    default:
      return nullptr;
  }
}

}  // namespace nokra::tool
