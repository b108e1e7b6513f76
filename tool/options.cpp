// The nokra tool's option parser and encoding names.
#include <nokra/encoding/system.h>

#include <algorithm>
#include <cctype>

#include "tool_internal.h"

namespace nokra::tool {

Parsed parse(std::span<const std::string> args, const std::vector<OptionSpec>& specs) {
  Parsed p;
  bool options = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!options || arg == "-" || arg.empty() || arg[0] != '-') {
      p.operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options = false;
      continue;
    }
    if (arg[1] == '-') {
      const std::size_t eq = arg.find('=');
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
        p.values[name] = args[++i];
      } else {
        p.values[name] = "";
      }
      continue;
    }
    // One-letter options: flags may be grouped; one that takes a value takes
    // the rest of the word, else the next argument.
    for (std::size_t k = 1; k < arg.size(); ++k) {
      const char letter = arg[k];
      const auto spec = std::find_if(specs.begin(), specs.end(), [letter](const OptionSpec& s) {
        return s.short_name != 0 && s.short_name == letter;
      });
      if (spec == specs.end()) {
        p.error = std::string("unknown option '-") + letter + "'";
        return p;
      }
      if (!spec->takes_value) {
        p.values[spec->name] = "";
        continue;
      }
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

CharCode::CHAR_TYPE encoding_of(const std::string& name) {
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper == "EUC-JP" || upper == "EUCJP" || upper == "EUC_JP") return CharCode::EUC;
  const CharCode::CHAR_TYPE type = CharCode::getCharType(C_String(name.c_str()));
  switch (type) {
    case CharCode::UTF7:
    case CharCode::UTF32:
    case CharCode::UTF32BE:
    case CharCode::UTF32LE:
      return CharCode::UNKNOWN;
    default:
      return type;
  }
}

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
