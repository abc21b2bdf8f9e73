#include "kept_file.h"

#include "front_error.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

std::string SYSTEM_MESSAGE(int ERROR_CODE) { return std::generic_category().message(ERROR_CODE); }

std::string KEPT_FILENAME(const std::string &FILENAME, const std::string &STAMP, unsigned NUMBER)
{
  const std::size_t SLASH = FILENAME.rfind('/');
  const std::size_t NAME_START = SLASH == std::string::npos ? 0 : SLASH + 1;
  std::size_t DOT = FILENAME.rfind('.');
  // A leading dot starts a hidden name, not an extension.
  if (DOT == std::string::npos || DOT <= NAME_START)
    DOT = FILENAME.size();
  const std::string SUFFIX = "-" + STAMP + (NUMBER > 1 ? "-" + std::to_string(NUMBER) : "");
  return FILENAME.substr(0, DOT) + SUFFIX + FILENAME.substr(DOT);
}

// Renames FROM to TO unless TO exists (false, errno EEXIST). Where the file system refuses the
// rename that never replaces, a second link and the removal of the first do the same.
bool MOVE_WITHOUT_REPLACING(const std::string &FROM, const std::string &TO)
{
  if (::renameat2(AT_FDCWD, FROM.c_str(), AT_FDCWD, TO.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS)
    return false;
  if (::link(FROM.c_str(), TO.c_str()) != 0)
    return false;
  if (::unlink(FROM.c_str()) == 0)
    return true;
  const int ERROR_CODE = errno;
  ::unlink(TO.c_str());
  errno = ERROR_CODE;
  return false;
}

} // namespace

std::optional<std::string> KEEP_OLD_FILE(const std::string &FILENAME)
{
  struct stat STATUS {};
  if (::lstat(FILENAME.c_str(), &STATUS) != 0) {
    if (errno == ENOENT)
      return std::nullopt;
    throw EFrontError("Cannot keep " + FILENAME + ": " + SYSTEM_MESSAGE(errno));
  }
  if (!S_ISREG(STATUS.st_mode))
    return std::nullopt;

  std::tm WRITTEN{};
  char STAMP[64];
  if (::localtime_r(&STATUS.st_mtim.tv_sec, &WRITTEN) == nullptr ||
      std::strftime(STAMP, sizeof STAMP, "%Y%m%d-%H%M%S", &WRITTEN) == 0)
    throw EFrontError("Cannot keep " + FILENAME + ": its modification time has no date");
  for (unsigned NUMBER = 1;; ++NUMBER) {
    const std::string KEPT = KEPT_FILENAME(FILENAME, STAMP, NUMBER);
    if (MOVE_WITHOUT_REPLACING(FILENAME, KEPT))
      return KEPT;
    if (errno != EEXIST)
      throw EFrontError("Cannot keep " + FILENAME + " as " + KEPT + ": " + SYSTEM_MESSAGE(errno));
  }
}
