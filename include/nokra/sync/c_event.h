// C_Event, a manual-reset event, and C_Mutex, a mutex for the threads of one
// process or, by name, of every process of the user.
#pragma once

#include <atomic>
#include <cstdint>

#include <nokra/export.h>
#include <nokra/strings/c_string.h>
#include <nokra/sync/c_critical_section.h>

namespace nokra {

namespace detail {
struct EventHandle;
struct MutexHandle;
}  // namespace detail

// A manual-reset event: once set it releases every waiter, present and future,
// until it is reset. It also keeps a flag of whether it was last set or reset.
// Any thread may use it; Wait never blocks a setter. Not copyable.
//
// Example:
//   C_Event ready;
//   std::thread worker([&] { Prepare(); ready.SetEvent(); });
//   if (ready.Wait(5000) == 1) ReportSlowStart();
//   worker.join();
class NOKRA_EXPORT C_Event {
 public:
  // An event that is not set.
  C_Event();
  virtual ~C_Event();
  C_Event(const C_Event&) = delete;
  C_Event& operator=(const C_Event&) = delete;

  // Sets the event and the flag; every waiter returns.
  virtual void SetEvent();
  // Resets the event and the flag; later waits block until the next SetEvent.
  virtual void ResetEvent();
  // Waits until the event is set, at most `milliseconds` (-1: no limit; 0 only
  // tests; other values count as unsigned). 0 set, 1 timed out, 2 the wait
  // failed. Time-outs run on a clock that never jumps.
  virtual int Wait(int milliseconds);
  // The flag: 1 after SetEvent, 0 after ResetEvent or construction.
  virtual int IsSignal() const;
  // The event's own object; only for identifying it.
  virtual void* GetHandle() const;

 protected:
  C_CriticalSection* GetCriticalSection() const;

 private:
  detail::EventHandle* handle_;
  // Lock order: section_, then the handle's own lock inside SetEvent and
  // ResetEvent. section_ guards signaled_ and keeps the flag in step with the
  // event; Wait takes only the handle's lock.
  int signaled_;
  mutable C_CriticalSection section_;
};

// A mutex held by one thread at a time. Without a name (or with an empty one)
// it serves the threads of this process; with a name, every C_Mutex of that
// name in every process of this user excludes every other, the objects of one
// process included. Names are up to 260 UTF-16 units of any kind; two
// different names are two different mutexes. A process that dies holding a
// named mutex releases it, and the next Lock takes it as usual.
//
// The object remembers which thread took it through this object: Lock from
// that thread returns 0 at once, and holds are not counted, so the first
// Unlock frees the mutex. A thread must not take one name through two objects
// at once (the second Lock waits for itself), must unlock before it ends,
// and must not destroy an object another thread waits on. Not copyable.
//
// Named mutexes live as lock files in the user's private directory:
// $XDG_RUNTIME_DIR/nokra when that variable holds an absolute path, else
// /tmp/nokra-<uid>. It is created with mode 0700; when it is not a directory
// of this user, or its group or others may write it, no named mutex opens.
//
// Example:
//   C_Mutex mutex(C_WString(u"settings-writer"));
//   if (mutex.Lock() == -1) return 0;  // could not open or wait
//   WriteSettings();
//   mutex.Unlock();
class NOKRA_EXPORT C_Mutex {
 public:
  // An unnamed mutex.
  C_Mutex();
  // The mutex of that name, opened or created; an empty name gives an unnamed
  // mutex. A name that can't be opened (longer than 260 units, a private
  // directory that is refused or can't be made) gives an object whose Lock
  // returns -1.
  explicit C_Mutex(const C_WString& name);
  // Closes the mutex; a hold of this object ends with it.
  virtual ~C_Mutex();
  C_Mutex(const C_Mutex&) = delete;
  C_Mutex& operator=(const C_Mutex&) = delete;

  // Waits without limit for the mutex. 1 taken now; 0 the calling thread
  // already holds it through this object; -1 the mutex could not be created
  // or opened, or the wait failed: nothing is held and no owner is recorded.
  int Lock();
  // Releases the mutex. Non-zero released; 0 when the calling thread did not
  // take it through this object (nothing changes), or the release failed
  // (this object no longer holds it either way).
  int Unlock();
  // 1 when the calling thread holds the mutex through this object.
  int IsLockedByCurrentThread() const;
  // The thread that holds the mutex through this object; 0xFFFFFFFF for none.
  std::uint32_t GetLockedID() const;

 private:
  static constexpr std::uint32_t kNoThread = 0xFFFFFFFF;

  detail::MutexHandle* handle_;  // null when the mutex could not be opened
  // Written only by the thread that holds the mutex through this object.
  std::atomic<std::uint32_t> locked_thread_;
};

}  // namespace nokra
