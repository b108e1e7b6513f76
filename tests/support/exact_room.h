// A conversion destination of exactly the room asked for, in a fresh heap block
// each time, so that a sanitizer catches a write past it. For the tests and the
// fuzz targets.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include "platform/codepage.h"

namespace nokra::test {

template <class T>
class ExactRoom final : public platform::Destination<T> {
 public:
  ExactRoom() = default;
  virtual ~ExactRoom() = default;
  T* Room(std::size_t units, std::size_t kept) override {
    auto fresh = std::make_unique<T[]>(units == 0 ? 1 : units);
    if (kept > 0) std::memcpy(fresh.get(), data_.get(), kept * sizeof(T));
    data_ = std::move(fresh);
    return data_.get();
  }
  std::basic_string<T> Text(std::size_t n) const { return std::basic_string<T>(data_.get(), n); }

 private:
  std::unique_ptr<T[]> data_;
};

}  // namespace nokra::test
