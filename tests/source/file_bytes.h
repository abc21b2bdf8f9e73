#pragma once
// Files read or written whole, as the tests set up and check the front-end's files.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

inline void WRITE_FILE(const std::filesystem::path &PATH, const std::string &CONTENT)
{
  std::ofstream(PATH, std::ios::binary) << CONTENT;
}

inline std::string READ_FILE(const std::filesystem::path &PATH)
{
  std::ifstream IN(PATH, std::ios::binary);
  std::ostringstream CONTENT;
  CONTENT << IN.rdbuf();
  return CONTENT.str();
}

// A program for the front-end to run: CONTENT, executable by its owner.
inline void WRITE_PROGRAM(const std::filesystem::path &PATH, const std::string &CONTENT)
{
  WRITE_FILE(PATH, CONTENT);
  std::filesystem::permissions(PATH, std::filesystem::perms::owner_all);
}
