#pragma once
// The test benchmark in a scratch application directory, and the golden report of its outputs.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

inline std::string READ_BYTES(const std::filesystem::path &PATH)
{
  std::ifstream IN(PATH, std::ios::binary);
  std::ostringstream CONTENT;
  CONTENT << IN.rdbuf();
  return CONTENT.str();
}

inline void WRITE_BYTES(const std::filesystem::path &PATH, const std::string &CONTENT)
{
  std::ofstream(PATH, std::ios::binary) << CONTENT;
}

// The whole report of a complete test with the test benchmark.
inline std::string GOLDEN_REPORT()
{
  return READ_BYTES(KORVANIS_GOLDEN_REPORT);
}

// Puts the test benchmark as APP_DIR/korvanis.
inline void INSTALL_TEST_BENCHMARK(const std::filesystem::path &APP_DIR)
{
  std::filesystem::copy_file(KORVANIS_TEST_BENCHMARK, APP_DIR / "korvanis",
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(APP_DIR / "korvanis", std::filesystem::perms::owner_all);
}

// The argument texts of the runs so far, one a line.
inline std::string RUNS_OF(const std::filesystem::path &APP_DIR)
{
  return READ_BYTES(APP_DIR / "runs");
}

inline const std::string ALL_SIX_RUNS = "-b1\n-b2\n-b3\n-b4\n-b5\n-b6\n";
