/*
 * Takes the program's name from the /proc/self/exe link, which Linux provides, and falls back to a
 * fixed one.
 */
#include "ProgramName.h"

#include <cstdio>
#include <filesystem>

namespace kit {

std::string ExecutablePath() {
  std::error_code error;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

char* ProgramName() {
  static char* name = [] {
    // Static, so the returned pointer stays good; snprintf cuts a name longer than 255 bytes.
    static char text[256] = "korvanis";
    const std::string executable = ExecutablePath();
    if (!executable.empty())
      std::snprintf(text, sizeof text, "%s", std::filesystem::path(executable).filename().c_str());
    return text;
  }();
  return name;
}

}  // namespace kit
