#include "benchmark_run.h"

#include "front_error.h"
#include "ftform1.h"
#include "process_end.h"
#include "redir.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <set>
#include <unistd.h>

namespace {

// A quit request from outside ends the program without waiting for a benchmark that is still
// running, so the files of such a run are removed on the way out instead of being left behind.
std::mutex LIVE_FILES_MUTEX;
std::set<std::string> *LIVE_FILES = nullptr; // never destroyed: the exit handler may run after static destructors

void REMOVE_LIVE_FILES()
{
  const std::lock_guard LOCK(LIVE_FILES_MUTEX);
  for (const std::string &PATH : *LIVE_FILES)
    unlink(PATH.c_str());
}

void TRACK_FILE(const std::string &PATH)
{
  const std::lock_guard LOCK(LIVE_FILES_MUTEX);
  if (LIVE_FILES == nullptr) {
    LIVE_FILES = new std::set<std::string>;
    AT_PROCESS_END(REMOVE_LIVE_FILES);
  }
  LIVE_FILES->insert(PATH);
}

void UNTRACK_FILE(const std::string &PATH)
{
  const std::lock_guard LOCK(LIVE_FILES_MUTEX);
  LIVE_FILES->erase(PATH);
}

// A file made anew for this run alone, and removed with it, whatever happens in between.
class TTemporaryFile {
public:
  explicit TTemporaryFile(const char *ROLE)
  {
    std::error_code ERROR;
    const std::filesystem::path DIRECTORY = std::filesystem::temp_directory_path(ERROR);
    if (ERROR)
      throw EFrontError(std::string("No temporary directory for the benchmark's ") + ROLE + ": " + ERROR.message());
    std::string TEMPLATE = (DIRECTORY / (std::string("korvanis-") + ROLE + "-XXXXXX")).string();
    const int FD = mkstemp(TEMPLATE.data());
    if (FD < 0)
      throw EFrontError("Cannot create " + TEMPLATE + ": " + std::strerror(errno));
    close(FD);
    PATH = TEMPLATE;
    TRACK_FILE(PATH);
  }
  ~TTemporaryFile()
  {
    unlink(PATH.c_str());
    UNTRACK_FILE(PATH);
  }
  TTemporaryFile(const TTemporaryFile &) = delete;
  TTemporaryFile &operator=(const TTemporaryFile &) = delete;

  const std::string &NAME() const { return PATH; }

  // Empty when one more byte can be written at the end of the file, else the system's reason:
  // where nothing could be written, korvanis had no way to say why it failed.
  std::string WRITE_FAILURE() const
  {
    const int FD = open(PATH.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (FD < 0)
      return std::strerror(errno);
    const bool WRITTEN = write(FD, "\n", 1) == 1 && fsync(FD) == 0;
    const int CAUSE = errno;
    close(FD);
    return WRITTEN ? "" : std::strerror(CAUSE);
  }

private:
  std::string PATH;
};

} // namespace

std::string SINGLE_RUN_COMLINE(std::string_view ALGO, std::string_view EDIT1_TEXT, std::string_view EDIT2_TEXT)
{
  return "-b" + std::string(ALGO) + " -g" + SHELL_WORD(EDIT1_TEXT) + " -m" + SHELL_WORD(EDIT2_TEXT);
}

TBenchmarkRun RUN_KORVANIS(const std::string &CHAINE_PARAM)
{
  const TTemporaryFile STDOUT_FILE("stdout");
  const TTemporaryFile STDERR_FILE("stderr");
  TBenchmarkRun RUN;
  RUN.SUCCEEDED =
      EXECUTEREDIR(APP_DIRECTORY + "/korvanis ", CHAINE_PARAM, "", STDOUT_FILE.NAME(), STDERR_FILE.NAME());
  RUN.OUTPUT = TTextLines::LOAD_FROM_FILE(STDOUT_FILE.NAME());
  if (RUN.SUCCEEDED) {
    RUN.SHOWN_TEXT = RUN.OUTPUT.TEXT();
    return RUN;
  }
  TTextLines SHOWN = RUN.OUTPUT;
  const TTextLines ERRORS = TTextLines::LOAD_FROM_FILE(STDERR_FILE.NAME());
  for (std::size_t I = 0; I < ERRORS.COUNT(); ++I)
    SHOWN.ADD(ERRORS.LINE(I));
  if (ERRORS.COUNT() == 0)
    if (const std::string FAILURE = STDERR_FILE.WRITE_FAILURE(); !FAILURE.empty())
      SHOWN.ADD("korvanis's output could not be written to " +
                std::filesystem::path(STDERR_FILE.NAME()).parent_path().string() + ": " + FAILURE);
  if (SHOWN.COUNT() == 0)
    SHOWN.ADD("korvanis failed and wrote nothing");
  RUN.SHOWN_TEXT = SHOWN.TEXT();
  return RUN;
}
