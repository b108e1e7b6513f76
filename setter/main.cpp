// encoding-setter [ENCODING [SDK_DIRECTORY]]: sets java.encoding in the SDK's
// tools/ant/main_rules.xml (default encoding SJIS, default SDK $ANDROID_HOME).
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <vector>

#include "setter.h"

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "");
#ifdef SIGXFSZ
  // A write past the file-size limit then fails with an error the tool reports
  // (and undoes) instead of ending the process halfway through a rewrite.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  std::vector<nokra::C_WString> args;
  // The encoding is text; the SDK directory is a path, kept byte for byte.
  for (int i = 0; i < argc; ++i) {
    args.push_back(i < 2 ? nokra::setter::from_utf8(argv[i]) : nokra::setter::from_path(argv[i]));
  }
  const nokra::C_WString android_home = nokra::setter::from_path(std::getenv("ANDROID_HOME"));
  return nokra::setter::run_setter(args, android_home, std::cout);
}
