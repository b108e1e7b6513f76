// Free functions of nokra::common: number parsing, front insertion, backward
// search, path splitting, the current directory, directory creation, a file
// test, sleeping, running a program and one-time initialisation.
//
// Byte and wide twins carry _a and _w; a name without a suffix is the wide form
// under a second name. Wide text is char16_t, compared unit by unit. Bad input
// is not an error: it gives the documented -1, 0, null or empty result.
//
// Example:
//   using namespace nokra::common;
//   int code = nokra_hextoint_a("=3D", 1, 2);                       // 0x3D
//   C_WString dir = nokra_GetLastPath(u"logs/app.trc");             // u"logs"
//   if (nokra_CreateDirectory(u"out/2024/03", 0777) == 1) { /* made it */ }
//   int started = 0;
//   int status = nokra_execl("tar", "-cf \"my files.tar\" out", &started);
#pragma once

#include <nokra/export.h>
#include <nokra/strings/c_string.h>

#include <cstdint>

namespace nokra::common {

// ---- Platform ----

// 1: integers are stored least significant byte first here, else 0.
NOKRA_EXPORT int nokra_IsLittleEndian();

// The process's current directory, without a trailing separator; empty when it
// can't be had (for example when it was removed).
NOKRA_EXPORT C_WString nokra_GetCurrentDirectory();

// Creates the directory `path` and any missing parents. 1 when the directory
// `path` itself was created by this call; 0 for an empty path, for a path that
// already exists (a directory or a file in the way), and when it could not be
// made. Creation of the last directory is atomic, so only one of several
// callers racing for the same new directory gets 1: it serves as a lock between
// processes. Both "/" and "\" separate parents. `mode` is not used: new
// directories get 0777 less the process umask.
NOKRA_EXPORT int nokra_CreateDirectory(const C_WString& path, int mode);

// 1 when `path` names a file this process can open for reading; 0 for a
// directory, a missing or unreadable file and an empty path.
NOKRA_EXPORT int nokra_IsExistFile(const C_WString& path);

// Suspends the calling thread for at least `millis` milliseconds.
NOKRA_EXPORT void nokra_sleep_millis(unsigned long millis);

// Runs `program` with `arguments` and waits for it without limit; returns its
// exit status. The command line "program arguments" is split into words, never
// through a shell, so shell characters (; | $ * > ...) are plain text:
// - words are separated by spaces and tabs;
// - double quotes group and are removed ("my file" is one word, "" an empty
//   word); inside quotes, "" is one literal quote;
// - 2n backslashes before a quote give n backslashes and the quote groups;
//   2n+1 give n backslashes and a literal quote; other backslashes are literal;
// - in the first word (the program) quotes group and backslashes are literal.
// The program is looked up in PATH unless it contains a slash. The child gets
// this process's environment, current directory and standard streams, and no
// other descriptor the library opened. *started (when given) is set to 0 first
// and to 1 once the program runs. -1 for a null or empty program and for a
// program that can't be started (*started stays 0). A program ended by a
// signal gives 128 + the signal number.
NOKRA_EXPORT int nokra_execl(const char* program, const char* arguments, int* started);

// Runs `routine` once per control word. The word starts at 0 (not run), is 1
// while the routine runs and 2 once it has finished. Of all callers on one
// word, exactly one runs the routine; every other returns only after it has
// finished (waiters sleep on the word). When the routine throws, the word goes
// back to 0, so a later caller tries again, and the exception propagates.
// Always returns 0; a null word does nothing, a null routine counts as run.
NOKRA_EXPORT int nokra_pthread_once(long* control, void (*routine)());

// ---- Numbers ----

// Decimal parse. Digits accumulate (64-bit, wrapping on overflow); a '-' as
// the very first character makes the value negative; any other character, and
// a '-' elsewhere, ends the parse. -1 for a null or empty text and when no
// digit came, so "12ab" gives 12, "4-2" gives 4, and "+5", " 5" and "-" give -1.
NOKRA_EXPORT std::int64_t nokra_strtoint64_a(const char* text);
NOKRA_EXPORT std::int64_t nokra_strtoint64_w(const char16_t* text);
NOKRA_EXPORT std::int64_t nokra_strtoint64(const char16_t* text);

// Hexadecimal parse of at most `count` characters from text + offset: 0-9, a-f
// and A-F accumulate (wrapping); any other character, the terminator included,
// ends the parse. No "0x" prefix and no sign: "0x1F" gives 0. 0 for a null
// text, a negative offset or count, and an offset beyond the text's end.
NOKRA_EXPORT int nokra_hextoint_a(const char* text, int offset, int count);
NOKRA_EXPORT int nokra_hextoint_w(const char16_t* text, int offset, int count);
NOKRA_EXPORT int nokra_hextoint(const char16_t* text, int offset, int count);
// The same over the whole text.
NOKRA_EXPORT int nokra_hextoint_a(const char* text);
NOKRA_EXPORT int nokra_hextoint_w(const char16_t* text);
NOKRA_EXPORT int nokra_hextoint(const char16_t* text);
// The same with a 64-bit value.
NOKRA_EXPORT std::int64_t nokra_hextoint64_a(const char* text, int offset, int count);
NOKRA_EXPORT std::int64_t nokra_hextoint64_w(const char16_t* text, int offset, int count);
NOKRA_EXPORT std::int64_t nokra_hextoint64(const char16_t* text, int offset, int count);
NOKRA_EXPORT std::int64_t nokra_hextoint64_a(const char* text);
NOKRA_EXPORT std::int64_t nokra_hextoint64_w(const char16_t* text);
NOKRA_EXPORT std::int64_t nokra_hextoint64(const char16_t* text);

// ---- Text ----

// Puts `text` in front of the buffer's terminated content; returns the new
// length (characters, no terminator). The buffer must have room for both and
// the terminator. `text` may lie inside the buffer. A null buffer gives 0; a
// null text leaves the buffer alone and gives its length.
NOKRA_EXPORT int nokra_strins_a(char* buffer, const char* text);
NOKRA_EXPORT int nokra_strins_w(char16_t* buffer, const char16_t* text);
NOKRA_EXPORT int nokra_strins(char16_t* buffer, const char16_t* text);

// The last place in [lower + 1, end) where `needle` starts and ends at or before
// `end`; a match starting exactly at `lower` is not found. An empty needle gives
// `end` when end > lower. Null when not found or when any pointer is null.
NOKRA_EXPORT char* nokra_rstrstr_a(const char* lower, const char* end, const char* needle);
NOKRA_EXPORT char16_t* nokra_rstrstr_w(const char16_t* lower, const char16_t* end,
                                       const char16_t* needle);

// ---- Paths ----
// Separators are "/" and "\". The byte forms take Shift_JIS text: a lead byte
// and a following trail byte are one character, so a trail byte 0x5C is never
// a separator; a lead byte followed by anything else is a byte of its own.

// The text after the last separator; the whole path when there is none.
NOKRA_EXPORT C_String nokra_GetLastNameA(const C_String& path);
NOKRA_EXPORT C_WString nokra_GetLastNameW(const C_WString& path);
NOKRA_EXPORT C_WString nokra_GetLastName(const C_WString& path);

// The text before the last separator, without it; empty when there is no
// separator or the last one is the first character ("/file" gives "").
NOKRA_EXPORT C_String nokra_GetLastPathA(const C_String& path);
NOKRA_EXPORT C_WString nokra_GetLastPathW(const C_WString& path);
NOKRA_EXPORT C_WString nokra_GetLastPath(const C_WString& path);

}  // namespace nokra::common
