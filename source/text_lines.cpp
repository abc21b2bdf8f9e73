/*
 * Loads, stores and saves lists of text lines. A loaded file is read whole and cut at its line
 * breaks; the lines then lie end to end in DATA, with STARTS holding the offset where each begins.
 * Saving joins them with line feeds, writes and syncs a temporary file, and only then renames it
 * over the target, so a reader finds either the old text or the new.
 */
#include "text_lines.h"

#include "front_error.h"
#include "kept_file.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

std::string SYSTEM_MESSAGE(int ERROR_CODE) { return std::generic_category().message(ERROR_CODE); }

std::string READ_WHOLE_FILE(const std::string &FILENAME)
{
  int FD = ::open(FILENAME.c_str(), O_RDONLY | O_CLOEXEC);
  if (FD < 0)
    throw EFrontError("Cannot read " + FILENAME + ": " + SYSTEM_MESSAGE(errno));
  std::string CONTENT;
  struct stat STATUS {};
  // Only a regular file reports a useful size; it merely saves reallocations, as the loop reads to
  // the end anyway.
  if (::fstat(FD, &STATUS) == 0 && S_ISREG(STATUS.st_mode))
    CONTENT.reserve(static_cast<std::size_t>(STATUS.st_size));
  char BUFFER[65536];
  for (;;) {
    ssize_t GOT = ::read(FD, BUFFER, sizeof BUFFER);
    if (GOT == 0)
      break;
    if (GOT < 0) {
      if (errno == EINTR)
        continue;
      // Saved first, because close may overwrite errno.
      int ERROR_CODE = errno;
      ::close(FD);
      throw EFrontError("Cannot read " + FILENAME + ": " + SYSTEM_MESSAGE(ERROR_CODE));
    }
    CONTENT.append(BUFFER, static_cast<std::size_t>(GOT));
  }
  ::close(FD);
  return CONTENT;
}

bool WRITE_ALL(int FD, std::string_view BYTES)
{
  while (!BYTES.empty()) {
    ssize_t DONE = ::write(FD, BYTES.data(), BYTES.size());
    if (DONE < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    // A write may take only part of the bytes; the rest goes in the next round.
    BYTES.remove_prefix(static_cast<std::size_t>(DONE));
  }
  return true;
}

std::string DIRECTORY_OF(const std::string &FILENAME)
{
  std::size_t SLASH = FILENAME.rfind('/');
  if (SLASH == std::string::npos)
    return ".";
  return SLASH == 0 ? "/" : FILENAME.substr(0, SLASH);
}

// Makes the rename itself survive a crash; the file is already whole without it.
void SYNC_DIRECTORY(const std::string &DIRECTORY)
{
  int FD = ::open(DIRECTORY.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (FD >= 0) {
    ::fsync(FD);
    ::close(FD);
  }
}

} // namespace

TTextLines TTextLines::FROM_BYTES(std::string_view BYTES)
{
  TTextLines LIST;
  LIST.DATA.reserve(BYTES.size());
  std::size_t I = 0;
  std::size_t LINE_START = 0;
  while (I < BYTES.size()) {
    char C = BYTES[I];
    if (C != '\n' && C != '\r') {
      ++I;
      continue;
    }
    LIST.ADD(BYTES.substr(LINE_START, I - LINE_START));
    // CRLF counts as one break, but LF followed by CR as two, with an empty line between.
    I += (C == '\r' && I + 1 < BYTES.size() && BYTES[I + 1] == '\n') ? 2 : 1;
    LINE_START = I;
  }
  if (LINE_START < BYTES.size())
    LIST.ADD(BYTES.substr(LINE_START));
  return LIST;
}

TTextLines TTextLines::LOAD_FROM_FILE(const std::string &FILENAME) { return FROM_BYTES(READ_WHOLE_FILE(FILENAME)); }

void TTextLines::SAVE_TO_FILE(const std::string &FILENAME, TEarlierFile EARLIER) const
{
  static std::atomic<unsigned> COUNTER{0};
  const std::string CONTENT = TEXT();
  // The temporary file lies beside the target, so the rename cannot cross file systems.
  std::string TEMPORARY;
  int FD = -1;
  for (int ATTEMPT = 0; ATTEMPT < 100 && FD < 0; ++ATTEMPT) {
    TEMPORARY = FILENAME + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(COUNTER++);
    FD = ::open(TEMPORARY.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Only a taken name is worth another try with the next counter value; any other error would
    // recur.
    if (FD < 0 && errno != EEXIST)
      break;
  }
  if (FD < 0)
    throw EFrontError("Cannot write " + FILENAME + ": " + SYSTEM_MESSAGE(errno));

  // Synced before the rename, or a crash could leave the final name on incomplete text.
  bool WRITTEN = WRITE_ALL(FD, CONTENT) && ::fsync(FD) == 0;
  int ERROR_CODE = errno;
  // A close failure is recorded only when nothing failed earlier, so the message names the first
  // error.
  if (::close(FD) != 0 && WRITTEN) {
    WRITTEN = false;
    ERROR_CODE = errno;
  }
  if (WRITTEN && EARLIER == TEarlierFile::KEPT) {
    // Comes after the new text is complete, since from here until the rename no file bears the
    // name FILENAME.
    try {
      KEEP_OLD_FILE(FILENAME);
    } catch (const EFrontError &) {
      ::unlink(TEMPORARY.c_str());
      throw;
    }
  }
  if (WRITTEN && ::rename(TEMPORARY.c_str(), FILENAME.c_str()) != 0) {
    WRITTEN = false;
    ERROR_CODE = errno;
  }
  if (!WRITTEN) {
    ::unlink(TEMPORARY.c_str());
    throw EFrontError("Cannot write " + FILENAME + ": " + SYSTEM_MESSAGE(ERROR_CODE));
  }
  SYNC_DIRECTORY(DIRECTORY_OF(FILENAME));
}

std::string TTextLines::TEXT() const
{
  std::string RESULT;
  RESULT.reserve(DATA.size() + STARTS.size());
  for (std::size_t I = 0; I < STARTS.size(); ++I) {
    RESULT += LINE(I);
    RESULT += '\n';
  }
  return RESULT;
}

void TTextLines::ADD(std::string_view LINE_TEXT)
{
  STARTS.push_back(DATA.size());
  DATA += LINE_TEXT;
}

std::string_view TTextLines::LINE(std::size_t INDEX) const
{
  const std::size_t START = STARTS.at(INDEX);
  const std::size_t END = INDEX + 1 < STARTS.size() ? STARTS[INDEX + 1] : DATA.size();
  return std::string_view(DATA).substr(START, END - START);
}
