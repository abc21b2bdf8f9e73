#include "redir.h"

#include "process_end.h"

#include <cerrno>
#include <cfenv>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <set>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

std::int32_t IOSTATUS = 0;
std::uint16_t EXECUTERESULT = 0;

namespace {

// C calls would see only the part in front of a zero byte.
bool HOLDS_ZERO_BYTE(std::string_view TEXT) { return TEXT.find('\0') != std::string_view::npos; }

// Each shell runs in a process group of its own, so that when this program ends while a command
// is still running (a quit request from outside does not wait for it), the command ends too
// instead of running on unseen.
std::mutex RUNNING_MUTEX;
std::set<pid_t> *RUNNING_GROUPS = nullptr; // never destroyed: the exit handler may run after static destructors

void STOP_RUNNING_SHELLS()
{
  const std::lock_guard LOCK(RUNNING_MUTEX);
  for (const pid_t GROUP : *RUNNING_GROUPS)
    kill(-GROUP, SIGTERM);
}

// The shell, as system() would start it, but in a group of its own and with the signals a
// calling thread may have blocked or the program may be handling put back to their defaults.
pid_t START_SHELL(const std::string &COMMAND)
{
  posix_spawnattr_t ATTRIBUTES;
  posix_spawnattr_init(&ATTRIBUTES);
  posix_spawnattr_setflags(&ATTRIBUTES, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&ATTRIBUTES, 0);
  sigset_t SIGNALS;
  sigemptyset(&SIGNALS);
  posix_spawnattr_setsigmask(&ATTRIBUTES, &SIGNALS);
  for (const int SIGNAL : {SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGCHLD, SIGHUP})
    sigaddset(&SIGNALS, SIGNAL);
  posix_spawnattr_setsigdefault(&ATTRIBUTES, &SIGNALS);
  std::string TEXT = COMMAND;
  char SH[] = "sh";
  char DASH_C[] = "-c";
  char *ARGUMENTS[] = {SH, DASH_C, TEXT.data(), nullptr};
  pid_t PID = -1;
  if (posix_spawn(&PID, "/bin/sh", nullptr, &ATTRIBUTES, ARGUMENTS, environ) != 0)
    PID = -1;
  posix_spawnattr_destroy(&ATTRIBUTES);
  return PID;
}

// False when PID cannot be waited for; a signal arriving meanwhile does not end the wait.
bool WAIT_FOR_CHILD(pid_t PID, int &STATUS)
{
  while (::waitpid(PID, &STATUS, 0) < 0)
    if (errno != EINTR)
      return false;
  return true;
}

} // namespace

std::string SHELL_WORD(std::string_view TEXT)
{
  std::string WORD = "'";
  for (char C : TEXT) {
    if (C == '\'')
      WORD += "'\\''";
    else
      WORD += C;
  }
  WORD += '\'';
  return WORD;
}

std::string REDIR_COMMAND(std::string_view PROGNAME, std::string_view COMLINE, std::string_view REDIRSTDIN,
                          std::string_view REDIRSTDOUT, std::string_view REDIRSTDERR)
{
  // Built whole, however long: a command cut short would run something else.
  std::string CMDLINE2(COMLINE);
  if (!REDIRSTDIN.empty())
    CMDLINE2 += " < " + SHELL_WORD(REDIRSTDIN);
  if (!REDIRSTDOUT.empty())
    CMDLINE2 += " > " + SHELL_WORD(REDIRSTDOUT);
  if (!REDIRSTDERR.empty()) {
    if (REDIRSTDERR == REDIRSTDOUT)
      CMDLINE2 += " 2>&1";
    else
      CMDLINE2 += " 2> " + SHELL_WORD(REDIRSTDERR);
  }
  const std::size_t LAST = PROGNAME.find_last_not_of(' ');
  const std::string_view PROGRAM = LAST == std::string_view::npos ? std::string_view{} : PROGNAME.substr(0, LAST + 1);
  return SHELL_WORD(PROGRAM) + " " + CMDLINE2;
}

bool EXECUTEREDIR(std::string_view PROGNAME, std::string_view COMLINE, std::string_view REDIRSTDIN,
                  std::string_view REDIRSTDOUT, std::string_view REDIRSTDERR)
{
  const std::int32_t STATUS = MYSHELLEXEC(REDIR_COMMAND(PROGNAME, COMLINE, REDIRSTDIN, REDIRSTDOUT, REDIRSTDERR));
  // -1: no shell; a signal or any other status (127: program not found) is a failed run.
  return STATUS != -1 && WIFEXITED(STATUS) && WEXITSTATUS(STATUS) == 0;
}

std::int32_t MYSHELLEXEC(const std::string &COMMAND)
{
  if (HOLDS_ZERO_BYTE(COMMAND))
    return -1;
  pid_t PID;
  {
    const std::lock_guard LOCK(RUNNING_MUTEX);
    if (RUNNING_GROUPS == nullptr) {
      RUNNING_GROUPS = new std::set<pid_t>;
      AT_PROCESS_END(STOP_RUNNING_SHELLS);
    }
    PID = START_SHELL(COMMAND);
    if (PID < 0)
      return -1;
    RUNNING_GROUPS->insert(PID);
  }
  int STATUS = -1;
  if (!WAIT_FOR_CHILD(PID, STATUS))
    STATUS = -1;
  const std::lock_guard LOCK(RUNNING_MUTEX);
  RUNNING_GROUPS->erase(PID);
  return STATUS;
}

std::vector<std::string> SPLIT_COMLINE(std::string_view COMLINE)
{
  std::vector<std::string> WORDS;
  std::string WORD;
  bool IN_WORD = false; // a quoted part makes a word even when it is empty
  bool QUOTED = false;
  for (char C : COMLINE) {
    if (C == '"') {
      QUOTED = !QUOTED;
      IN_WORD = true;
    } else if (!QUOTED && (C == ' ' || C == '\t' || C == '\n')) {
      if (IN_WORD)
        WORDS.push_back(std::move(WORD));
      WORD.clear();
      IN_WORD = false;
    } else {
      WORD += C;
      IN_WORD = true;
    }
  }
  if (IN_WORD)
    WORDS.push_back(std::move(WORD));
  return WORDS;
}

namespace {

// Runs PATH with WORDS as its arguments and waits; false when it could not be waited for.
bool RUN_AND_WAIT(const std::string &PATH, std::vector<std::string> WORDS, int &STATUS)
{
  // Everything the child needs is made before fork: between fork and exec only
  // async-signal-safe calls are allowed.
  WORDS.insert(WORDS.begin(), PATH);
  std::vector<char *> ARGV;
  for (std::string &WORD : WORDS)
    ARGV.push_back(WORD.data());
  ARGV.push_back(nullptr);

  const pid_t CHILD = ::fork();
  if (CHILD == 0) {
    ::execv(PATH.c_str(), ARGV.data());
    ::_exit(127);
  }
  if (CHILD < 0)
    return false;
  return WAIT_FOR_CHILD(CHILD, STATUS);
}

} // namespace

// After a signal EXECUTERESULT holds 128 + the signal's number, as a shell reports it.
void DOSEXECUTE(std::string_view PROGNAME, std::string_view COMLINE)
{
  IOSTATUS = 0;
  EXECUTERESULT = 0;
  const std::string PATH = FIXPATH(PROGNAME);
  int STATUS = 0;
  if (PATH.empty()) {
    IOSTATUS = 2;
  } else if (HOLDS_ZERO_BYTE(PATH) || HOLDS_ZERO_BYTE(COMLINE)) {
    IOSTATUS = 8;
  } else if (!RUN_AND_WAIT(PATH, SPLIT_COMLINE(COMLINE), STATUS)) {
    IOSTATUS = 8;
  } else if (WIFEXITED(STATUS)) {
    EXECUTERESULT = static_cast<std::uint16_t>(WEXITSTATUS(STATUS));
    IOSTATUS = EXECUTERESULT == 127 ? 8 : 0;
  } else {
    EXECUTERESULT = static_cast<std::uint16_t>(128 + WTERMSIG(STATUS));
    IOSTATUS = 8;
  }
  // Whatever the run did, leave the floating-point settings as the program started with.
  std::fesetenv(FE_DFL_ENV);
}

bool CHANGEREDIROUT(std::string_view, bool) { return false; }
bool CHANGEREDIRIN(std::string_view) { return false; }
bool CHANGEREDIRERROR(std::string_view, bool) { return false; }
void RESTOREREDIROUT() {}
void RESTOREREDIRIN() {}
void RESTOREREDIRERROR() {}
void DISABLEREDIROUT() {}
void DISABLEREDIRIN() {}
void DISABLEREDIRERROR() {}
void ENABLEREDIROUT() {}
void ENABLEREDIRIN() {}
void ENABLEREDIRERROR() {}
void REDIRDISABLEALL() {}
void REDIRENABLEALL() {}
void INITREDIR() {}

std::string FIXPATH(std::string_view S)
{
  std::string PATH(S);
  for (char &C : PATH)
    if (C == '\\')
      C = '/';
  return PATH;
}

bool FILEEXIST(const std::string &FILENAME)
{
  struct stat STATUS {};
  return !HOLDS_ZERO_BYTE(FILENAME) && ::stat(FILENAME.c_str(), &STATUS) == 0;
}

std::string COMPLETEDIR(std::string_view PATH)
{
  if (PATH.empty() || PATH.back() == '/' || PATH.back() == ':')
    return std::string(PATH);
  return std::string(PATH) + "/";
}

bool LOCATEEXEFILE(std::string &FILENAME)
{
  if (FILEEXIST(FILENAME))
    return true;
  const char *SEARCH = std::getenv("PATH");
  std::string_view REST = SEARCH == nullptr ? std::string_view{} : std::string_view(SEARCH);
  while (!REST.empty()) {
    const std::size_t SEPARATOR = REST.find_first_of(":;");
    const std::string DIRECTORY = COMPLETEDIR(REST.substr(0, SEPARATOR));
    REST = SEPARATOR == std::string_view::npos ? std::string_view{} : REST.substr(SEPARATOR + 1);
    const std::string CANDIDATE = DIRECTORY + FILENAME;
    if (FILEEXIST(CANDIDATE)) {
      FILENAME = CANDIDATE;
      return true;
    }
  }
  return false;
}
