// printf for char16_t formats: walks the format itself, hands each numeric
// conversion to vsnprintf and handles text conversions as UTF-16 or CP932 text.
#include "platform/wide_format.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/codepage.h"

namespace nokra::platform {
namespace {

// Collects output; counts everything, stores what fits before the terminator.
class Sink {
 public:
  // A null dest forces capacity 0, so nothing is ever stored and only the count grows, which lets
  // a caller measure the needed size first.
  Sink(char16_t* dest, std::size_t capacity) : dest_(dest), capacity_(dest == nullptr ? 0 : capacity) {}
  void put(char16_t c) {
    // One slot always stays free for the terminator: with capacity 4, units 0 to 2 are stored and
    // a fourth unit is only counted.
    if (count_ + 1 < capacity_) dest_[count_] = c;
    ++count_;
  }
  void put(const char16_t* units, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) put(units[i]);
  }
  void pad(std::size_t n, char16_t c) {
    for (std::size_t i = 0; i < n; ++i) put(c);
  }
  int finish() {
    // The terminator goes after the last stored unit; e.g. 5 units into capacity 4 store 3, put
    // the zero at index 3 and return 5. A count past INT_MAX cannot be returned as int, so it
    // gives -1.
    if (capacity_ > 0) dest_[count_ < capacity_ ? count_ : capacity_ - 1] = 0;
    return count_ > 0x7FFFFFFF ? -1 : static_cast<int>(count_);
  }
  int fail() {
    // Even a failed call leaves dest terminated after whatever was written before the failure.
    if (capacity_ > 0) dest_[count_ < capacity_ ? count_ : capacity_ - 1] = 0;
    return -1;
  }

 private:
  char16_t* dest_;
  std::size_t capacity_;
  std::size_t count_ = 0;
};

// kWide is the w modifier; the integer conversions below read kSizeT and kPtrDiff the same way.
enum class Size { kDefault, kChar, kShort, kLong, kLongLong, kLongDouble, kSizeT, kIntMax, kPtrDiff, kWide };

struct Spec {
  bool left = false;
  bool zero = false;
  // The flag characters in the order given, as text for narrow_spec; five at most, so the sixth
  // byte stays the terminator.
  char flags[6] = {};
  // -1 means no width or precision was given.
  int width = -1;
  int precision = -1;
  Size size = Size::kDefault;
};

// Writes `units` padded to the spec's width.
void emit(Sink& out, const Spec& spec, const char16_t* units, std::size_t n) {
  // Precision caps the units taken and width then sets the padding; e.g. width 6 and precision 2
  // on "abcd" write four spaces and "ab", and with '-' the spaces follow instead.
  if (spec.precision >= 0 && n > static_cast<std::size_t>(spec.precision)) n = static_cast<std::size_t>(spec.precision);
  const std::size_t width = spec.width > 0 ? static_cast<std::size_t>(spec.width) : 0;
  const std::size_t fill = width > n ? width - n : 0;
  // Zero padding can only happen on the left, since parsing clears zero when '-' is set.
  if (!spec.left) out.pad(fill, spec.zero ? u'0' : u' ');
  out.put(units, n);
  if (spec.left) out.pad(fill, u' ');
}

// CP932 text (n bytes) as UTF-16, padded.
void emit_bytes(Sink& out, const Spec& spec, const char* bytes, std::size_t n) {
  if (spec.precision >= 0 && n > static_cast<std::size_t>(spec.precision)) n = static_cast<std::size_t>(spec.precision);
  if (n == 0) {
    emit(out, spec, u"", 0);
    return;
  }
  char16_t local[256];
  std::u16string heap;
  char16_t* units = local;
  if (n > sizeof local / sizeof local[0]) {
    heap.resize(n);
    units = heap.data();
  }
  const int count = multi_byte_to_wide_char(kCodePage932, bytes, static_cast<int>(n), units,
                                            static_cast<int>(n));
  // Precision has already limited the bytes, so it is cleared to keep it from cutting the
  // converted units a second time.
  Spec whole = spec;
  whole.precision = -1;
  emit(out, whole, units, static_cast<std::size_t>(count));
}

#if defined(__GNUC__) || defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
// One numeric conversion through snprintf; its text is ASCII.
template <class V>
void emit_number(Sink& out, const char* format, V value) {
  // Most numbers fit in 128 chars; when snprintf reports more, the text is formatted again into a
  // buffer of exactly that size. A negative result writes nothing.
  char local[128];
  int n = std::snprintf(local, sizeof local, format, value);
  if (n < 0) return;
  if (static_cast<std::size_t>(n) < sizeof local) {
    // Widening goes through unsigned char so bytes above 0x7F do not sign-extend.
    for (int i = 0; i < n; ++i) out.put(static_cast<char16_t>(static_cast<unsigned char>(local[i])));
    return;
  }
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), format, value);
  for (int i = 0; i < n; ++i) out.put(static_cast<char16_t>(static_cast<unsigned char>(big[static_cast<std::size_t>(i)])));
}
#if defined(__GNUC__) || defined(__clang__)
#pragma GCC diagnostic pop
#endif

// Builds "%<flags><width>.<precision><length><conversion>" for snprintf.
void narrow_spec(char* buffer, std::size_t size, const Spec& spec, const char* length, char conversion) {
  char width[16] = "";
  char precision[16] = "";
  if (spec.width >= 0) std::snprintf(width, sizeof width, "%d", spec.width);
  if (spec.precision >= 0) std::snprintf(precision, sizeof precision, ".%d", spec.precision);
  // E.g. flags "-0", width 8, precision 3, length "ll" and 'd' give "%-08.3lld".
  std::snprintf(buffer, size, "%%%s%s%s%s%c", spec.flags, width, precision, length, conversion);
}

}  // namespace

int vsnprintf_u16(char16_t* dest, std::size_t capacity, const char16_t* format, va_list args) {
  Sink out(dest, capacity);
  // A null format produces nothing: dest is terminated and -1 returned.
  if (format == nullptr) return out.fail();
  va_list ap;
  // Arguments are read from a copy, so the caller's va_list is not advanced by this call.
  va_copy(ap, args);
  const char16_t* p = format;
  while (*p != 0) {
    if (*p != u'%') {
      out.put(*p++);
      continue;
    }
    ++p;
    // %% writes one percent sign and takes no argument.
    if (*p == u'%') {
      out.put(u'%');
      ++p;
      continue;
    }
    Spec spec;
    std::size_t nflags = 0;
    // Flags may repeat in any order; '-' and '0' also set the alignment fields, and every flag
    // read is kept for snprintf as long as there is room.
    for (;; ++p) {
      const char16_t c = *p;
      if (c == u'-') spec.left = true;
      else if (c == u'0') spec.zero = true;
      else if (c != u'+' && c != u' ' && c != u'#') break;
      if (nflags < sizeof spec.flags - 1) spec.flags[nflags++] = static_cast<char>(c);
    }
    // A * width comes from the next int argument; a negative one means left alignment with its
    // magnitude, e.g. -5 gives width 5 and '-' is added to the flags. INT32_MIN has no positive
    // int counterpart, so it becomes 0.
    if (*p == u'*') {
      spec.width = va_arg(ap, int);
      if (spec.width < 0) {
        spec.left = true;
        spec.width = spec.width == INT32_MIN ? 0 : -spec.width;
        if (nflags < sizeof spec.flags - 1) spec.flags[nflags++] = '-';
      }
      ++p;
    } else {
      for (; *p >= u'0' && *p <= u'9'; ++p) {
        spec.width = (spec.width < 0 ? 0 : spec.width) * 10 + (*p - u'0');
        // A width above 0x1000000 fails the whole call instead of padding.
        if (spec.width > 0x1000000) {
          va_end(ap);
          return out.fail();
        }
      }
    }
    if (*p == u'.') {
      ++p;
      spec.precision = 0;
      if (*p == u'*') {
        spec.precision = va_arg(ap, int);
        // A negative * precision counts as none given.
        if (spec.precision < 0) spec.precision = -1;
        ++p;
      } else {
        for (; *p >= u'0' && *p <= u'9'; ++p) {
          spec.precision = spec.precision * 10 + (*p - u'0');
          if (spec.precision > 0x1000000) {
            va_end(ap);
            return out.fail();
          }
        }
      }
    }
    // '-' overrides '0', so left-aligned output is padded with spaces only.
    if (spec.left) spec.zero = false;
    // Length modifiers, including the I64 / I32 / I / w forms of wide formats.
    switch (*p) {
      case u'h':
        ++p;
        spec.size = Size::kShort;
        if (*p == u'h') {
          ++p;
          spec.size = Size::kChar;
        }
        break;
      case u'l':
        ++p;
        spec.size = Size::kLong;
        if (*p == u'l') {
          ++p;
          spec.size = Size::kLongLong;
        }
        break;
      case u'q': ++p; spec.size = Size::kLongLong; break;
      case u'L': ++p; spec.size = Size::kLongDouble; break;
      case u'z': ++p; spec.size = Size::kSizeT; break;
      case u'j': ++p; spec.size = Size::kIntMax; break;
      case u't': ++p; spec.size = Size::kPtrDiff; break;
      case u'w': ++p; spec.size = Size::kWide; break;
      case u'I':
        if (p[1] == u'6' && p[2] == u'4') {
          p += 3;
          spec.size = Size::kLongLong;
        } else if (p[1] == u'3' && p[2] == u'2') {
          p += 3;
        } else {
          ++p;
          spec.size = Size::kPtrDiff;
        }
        break;
      default: break;
    }
    const char16_t conversion = *p;
    // A format that ends right after % or its modifiers stops the walk; what was written so far is
    // kept and counted.
    if (conversion == 0) break;
    ++p;
    char fmt[64];
    switch (conversion) {
      case u'd':
      case u'i':
        switch (spec.size) {
          case Size::kLong: narrow_spec(fmt, sizeof fmt, spec, "l", 'd'); emit_number(out, fmt, va_arg(ap, long)); break;
          case Size::kLongLong: narrow_spec(fmt, sizeof fmt, spec, "ll", 'd'); emit_number(out, fmt, va_arg(ap, long long)); break;
          case Size::kSizeT:
          case Size::kPtrDiff: narrow_spec(fmt, sizeof fmt, spec, "t", 'd'); emit_number(out, fmt, va_arg(ap, std::ptrdiff_t)); break;
          case Size::kIntMax: narrow_spec(fmt, sizeof fmt, spec, "j", 'd'); emit_number(out, fmt, va_arg(ap, std::intmax_t)); break;
          // Short and char arguments arrive promoted to int; the h and hh in the narrow spec make
          // snprintf print them narrowed.
          case Size::kShort: narrow_spec(fmt, sizeof fmt, spec, "h", 'd'); emit_number(out, fmt, va_arg(ap, int)); break;
          case Size::kChar: narrow_spec(fmt, sizeof fmt, spec, "hh", 'd'); emit_number(out, fmt, va_arg(ap, int)); break;
          default: narrow_spec(fmt, sizeof fmt, spec, "", 'd'); emit_number(out, fmt, va_arg(ap, int)); break;
        }
        break;
      case u'u':
      case u'o':
      case u'x':
      case u'X': {
        const char c = static_cast<char>(conversion);
        switch (spec.size) {
          case Size::kLong: narrow_spec(fmt, sizeof fmt, spec, "l", c); emit_number(out, fmt, va_arg(ap, unsigned long)); break;
          case Size::kLongLong: narrow_spec(fmt, sizeof fmt, spec, "ll", c); emit_number(out, fmt, va_arg(ap, unsigned long long)); break;
          case Size::kSizeT:
          case Size::kPtrDiff: narrow_spec(fmt, sizeof fmt, spec, "z", c); emit_number(out, fmt, va_arg(ap, std::size_t)); break;
          case Size::kIntMax: narrow_spec(fmt, sizeof fmt, spec, "j", c); emit_number(out, fmt, va_arg(ap, std::uintmax_t)); break;
          case Size::kShort: narrow_spec(fmt, sizeof fmt, spec, "h", c); emit_number(out, fmt, va_arg(ap, unsigned int)); break;
          case Size::kChar: narrow_spec(fmt, sizeof fmt, spec, "hh", c); emit_number(out, fmt, va_arg(ap, unsigned int)); break;
          default: narrow_spec(fmt, sizeof fmt, spec, "", c); emit_number(out, fmt, va_arg(ap, unsigned int)); break;
        }
        break;
      }
      case u'e': case u'E': case u'f': case u'F': case u'g': case u'G': case u'a': case u'A': {
        const char c = static_cast<char>(conversion);
        if (spec.size == Size::kLongDouble) {
          narrow_spec(fmt, sizeof fmt, spec, "L", c);
          emit_number(out, fmt, va_arg(ap, long double));
        } else {
          narrow_spec(fmt, sizeof fmt, spec, "", c);
          emit_number(out, fmt, va_arg(ap, double));
        }
        break;
      }
      case u'p':
        narrow_spec(fmt, sizeof fmt, spec, "", 'p');
        emit_number(out, fmt, va_arg(ap, void*));
        break;
      case u'c':
      case u'C': {
        const int value = va_arg(ap, int);
        // %c, %lc, %wc: a UTF-16 unit; %hc and %C: a CP932 byte.
        const bool byte = spec.size == Size::kShort || (conversion == u'C' && spec.size != Size::kLong && spec.size != Size::kWide);
        if (byte) {
          const char b = static_cast<char>(value);
          emit_bytes(out, spec, &b, 1);
        } else {
          const char16_t unit = static_cast<char16_t>(value);
          Spec whole = spec;
          whole.precision = -1;
          // Precision does not apply to a single character, so it cannot drop it.
          emit(out, whole, &unit, 1);
        }
        break;
      }
      case u's':
      case u'S': {
        // %s, %ls, %ws: UTF-16 text; %hs and %S: CP932 text.
        const bool bytes = spec.size == Size::kShort || (conversion == u'S' && spec.size != Size::kLong && spec.size != Size::kWide);
        if (bytes) {
          const char* text = va_arg(ap, const char*);
          if (text == nullptr) text = "(null)";
          std::size_t n = 0;
          while (text[n] != 0 && (spec.precision < 0 || n < static_cast<std::size_t>(spec.precision))) ++n;
          emit_bytes(out, spec, text, n);
        } else {
          const char16_t* text = va_arg(ap, const char16_t*);
          if (text == nullptr) text = u"(null)";
          std::size_t n = 0;
          while (text[n] != 0 && (spec.precision < 0 || n < static_cast<std::size_t>(spec.precision))) ++n;
          emit(out, spec, text, n);
        }
        break;
      }
      case u'n':
        // Writing through an argument is refused, as safe runtimes do.
        (void)va_arg(ap, void*);
        break;
      default:
        // An unknown conversion letter fails the whole call.
        va_end(ap);
        return out.fail();
    }
  }
  va_end(ap);
  return out.finish();
}

}  // namespace nokra::platform
