// A fixture that points the private directory of named mutexes into a fresh
// temporary directory, so tests never touch the user's real one.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/support.h"

namespace nokra::test {

class PrivateDirTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    runtime_ = dir_ + "/run";
    ASSERT_EQ(0, mkdir(runtime_.c_str(), 0700));
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
  }
  void TearDown() override {
    runtime_env_.Restore();
    TempDirTest::TearDown();
  }
  // Where named mutexes keep their lock files during the test.
  std::string PrivateDir() const { return runtime_ + "/nokra"; }

  // The names in a directory, sorted; none for a missing one.
  static std::vector<std::string> Entries(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string runtime_;
  ScopedEnv runtime_env_{"XDG_RUNTIME_DIR"};
};

}  // namespace nokra::test
