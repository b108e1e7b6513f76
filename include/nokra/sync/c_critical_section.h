// Critical sections: the re-entrant in-process lock, a no-op stand-in, and the
// scoped holder.
#pragma once

#include <nokra/export.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace nokra {

// A re-entrant lock that knows its owner thread and how often it entered.
class NOKRA_EXPORT I_CriticalSection {
 public:
  I_CriticalSection() = default;
  I_CriticalSection(const I_CriticalSection&) = default;
  I_CriticalSection& operator=(const I_CriticalSection&) = default;
  virtual ~I_CriticalSection() = default;

  // Waits until the section is free or already held by the calling thread.
  virtual void Enter() = 0;
  // Undoes one Enter of the calling thread.
  virtual void Leave() = 0;
  // 1 when the calling thread holds the section, else 0.
  virtual int IsLockedByCurrentThread() const = 0;
  // Entries of the holder not yet left; 0 when free. Exact for the holder, a
  // passing value for every other thread.
  virtual int GetEnterCount() const = 0;
};

// The in-process critical section. The thread that holds it may enter again
// and frees it by leaving as often. A Leave from a thread that does not hold
// the section (a fresh section included) is ignored. Destroying a section that
// a thread holds or waits for is a caller error. Not copyable.
class NOKRA_EXPORT C_CriticalSection : public I_CriticalSection {
 public:
  C_CriticalSection();
  ~C_CriticalSection() override;
  C_CriticalSection(const C_CriticalSection&) = delete;
  C_CriticalSection& operator=(const C_CriticalSection&) = delete;

  void Enter() override;
  void Leave() override;
  int IsLockedByCurrentThread() const override;
  int GetEnterCount() const override;

 private:
  static constexpr std::uint32_t kNoThread = 0xFFFFFFFF;

  std::mutex section_;
  // Written only by the holding thread while it holds section_; other threads
  // read them without it (only the holder can find its own id in owner_).
  std::atomic<std::uint32_t> owner_;
  std::atomic<std::int32_t> enter_count_;
};

// A section that locks nothing: Enter and Leave do nothing, the queries give 0.
class NOKRA_EXPORT C_CriticalDummy : public I_CriticalSection {
 public:
  void Enter() override {}
  void Leave() override {}
  int IsLockedByCurrentThread() const override { return 0; }
  int GetEnterCount() const override { return 0; }
};

// Scoped holder: enters a section on construction and, on destruction, leaves
// it as often as it entered through this holder. A null section gives a holder
// that locks nothing. It belongs to the thread that constructed it. Not
// copyable: a copy would leave the section once more.
//
// Example:
//   C_CriticalSection section;  // guards `queue`
//   void Push(int value) {
//     C_CriticalLock lock(&section);
//     queue.push_back(value);
//   }  // left here, also when push_back throws
class NOKRA_EXPORT C_CriticalLock {
 public:
  explicit C_CriticalLock(I_CriticalSection* section);
  // Unlock(1).
  virtual ~C_CriticalLock();
  C_CriticalLock(const C_CriticalLock&) = delete;
  C_CriticalLock& operator=(const C_CriticalLock&) = delete;

  // Enters the section once more.
  virtual void Lock();
  // all 0: leaves once; otherwise leaves as often as this holder entered.
  // Nothing when this holder holds no entry.
  virtual void Unlock(int all);
  // 1 when the section's enter count is above 0, whoever holds it.
  virtual int IsLocked() const;
  // The section's IsLockedByCurrentThread.
  virtual int IsLockedByCurrentThread() const;

 private:
  I_CriticalSection* target_;  // the section, or fallback_; never null
  C_CriticalDummy fallback_;
  int lock_count_;  // entries made through this holder and not yet left
};

}  // namespace nokra
