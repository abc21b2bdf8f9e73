/*
 * The constructor creates the directory and the destructor deletes it with its contents, so PATH
 * is usable just while the object lives.
 */
#pragma once
// A fresh directory for a test, under $TMPDIR (or /tmp), removed with the object.

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

class TScratch {
public:
  explicit TScratch(const std::string &NAME)
  {
    const char *BASE = std::getenv("TMPDIR");
    // mkdtemp replaces the six X characters in place, so it needs a writable string.
    std::string TEMPLATE = std::string(BASE != nullptr && *BASE != '\0' ? BASE : "/tmp") + "/" + NAME + "-XXXXXX";
    if (mkdtemp(TEMPLATE.data()) == nullptr)
      throw std::runtime_error("cannot make " + TEMPLATE);
    PATH = TEMPLATE;
  }
  ~TScratch()
  {
    // Passing an error code keeps a failed removal from throwing out of the destructor.
    std::error_code IGNORED;
    std::filesystem::remove_all(PATH, IGNORED);
  }
  TScratch(const TScratch &) = delete;
  TScratch &operator=(const TScratch &) = delete;

  std::filesystem::path PATH;
};

inline bool IS_EMPTY_DIR(const std::filesystem::path &PATH)
{
  return std::filesystem::directory_iterator(PATH) == std::filesystem::directory_iterator();
}
