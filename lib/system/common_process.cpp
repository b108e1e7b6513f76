// Running a program and waiting for it, and one-time initialisation.
#include <nokra/system/nokra_common.h>

#include <atomic>
#include <string>

#include "platform/process.h"

namespace nokra::common {
namespace {

constexpr long kOnceNotRun = 0;
constexpr long kOnceRunning = 1;
constexpr long kOnceDone = 2;

}  // namespace

int nokra_execl(const char* program, const char* arguments, int* started) {
  if (started != nullptr) *started = 0;
  if (program == nullptr || program[0] == '\0') return -1;
  std::string line = program;
  if (arguments != nullptr && arguments[0] != '\0') {
    line += ' ';
    line += arguments;
  }
  bool running = false;
  const int status = platform::run_and_wait(platform::split_command_line(line), &running);
  if (started != nullptr) *started = running ? 1 : 0;
  return status;
}

int nokra_pthread_once(long* control, void (*routine)()) {
  if (control == nullptr) return 0;
  std::atomic_ref<long> word(*control);
  if (word.load(std::memory_order_acquire) == kOnceDone) return 0;
  long expected = kOnceNotRun;
  if (word.compare_exchange_strong(expected, kOnceRunning, std::memory_order_acquire)) {
    try {
      if (routine != nullptr) routine();
    } catch (...) {
      // Let a later caller try again rather than leave every waiter stuck.
      word.store(kOnceNotRun, std::memory_order_release);
      word.notify_all();
      throw;
    }
    word.store(kOnceDone, std::memory_order_release);
    word.notify_all();
    return 0;
  }
  // Sleep on the word until the runner finishes, or until it gave up (then
  // claim the word and run the routine here).
  for (long seen = word.load(std::memory_order_acquire); seen != kOnceDone;
       seen = word.load(std::memory_order_acquire)) {
    if (seen == kOnceNotRun) return nokra_pthread_once(control, routine);
    word.wait(seen, std::memory_order_acquire);
  }
  return 0;
}

}  // namespace nokra::common
