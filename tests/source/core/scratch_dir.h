#pragma once
// A fresh directory for one test, made the current directory while the test runs (the
// front-end's files are relative to it) and removed afterwards.

#include "../file_bytes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

class TScratchDir : public ::testing::Test {
protected:
  void SetUp() override
  {
    const char *BASE = std::getenv("TMPDIR");
    std::string TEMPLATE = std::string(BASE != nullptr && *BASE != '\0' ? BASE : "/tmp") + "/frontcore-XXXXXX";
    ASSERT_NE(::mkdtemp(TEMPLATE.data()), nullptr);
    DIR = TEMPLATE;
    FORMER_DIR = std::filesystem::current_path();
    std::filesystem::current_path(DIR);
  }

  void TearDown() override
  {
    std::filesystem::current_path(FORMER_DIR);
    std::filesystem::remove_all(DIR);
  }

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

  std::filesystem::path DIR;
  std::filesystem::path FORMER_DIR;
};
