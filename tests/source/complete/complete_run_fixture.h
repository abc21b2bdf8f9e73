#pragma once
// The test benchmark in a scratch application directory, and the golden report of its outputs.

#include "../file_bytes.h"

#include <filesystem>
#include <string>

// The whole report of a complete test with the test benchmark.
inline std::string GOLDEN_REPORT() { return READ_FILE(KORVANIS_GOLDEN_REPORT); }

// Puts the test benchmark as APP_DIR/korvanis.
inline void INSTALL_TEST_BENCHMARK(const std::filesystem::path &APP_DIR)
{
  std::filesystem::copy_file(KORVANIS_TEST_BENCHMARK, APP_DIR / "korvanis",
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(APP_DIR / "korvanis", std::filesystem::perms::owner_all);
}

// The argument texts of the runs so far, one a line.
inline std::string RUNS_OF(const std::filesystem::path &APP_DIR) { return READ_FILE(APP_DIR / "runs"); }

inline const std::string ALL_SIX_RUNS = "-b1\n-b2\n-b3\n-b4\n-b5\n-b6\n";
