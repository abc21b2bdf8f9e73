#pragma once
// A fresh directory for one test, made the current directory while the test runs (the
// front-end's files are relative to it) and removed afterwards.

#include "../file_bytes.h"
#include "../scratch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

class TScratchDir : public ::testing::Test {
protected:
  void SetUp() override
  {
    FORMER_DIR = std::filesystem::current_path();
    std::filesystem::current_path(DIR);
  }

  void TearDown() override { std::filesystem::current_path(FORMER_DIR); }

  static void WRITE_SCRIPT(const std::filesystem::path &PATH, const std::string &BODY)
  {
    WRITE_PROGRAM(PATH, "#!/bin/sh\n" + BODY);
  }

  // Names of the entries of the scratch directory.
  std::set<std::string> ENTRIES() const
  {
    std::set<std::string> NAMES;
    for (const auto &ENTRY : std::filesystem::directory_iterator(DIR))
      NAMES.insert(ENTRY.path().filename().string());
    return NAMES;
  }

  TScratch SCRATCH{"frontcore"};
  const std::filesystem::path DIR = SCRATCH.PATH;
  std::filesystem::path FORMER_DIR;
};
