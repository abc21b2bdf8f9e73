// However the program ends on its own account while a benchmark runs, the benchmark ends with
// it and its temporary files go. Each ending happens in a child process of the test.

#include "benchmark_run.h"
#include "ftform1.h"
#include "ui_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct TEnding {
  const char *NAME;
  void (*END)();
  bool ABORTS; // ends by SIGABRT rather than with status 0
};

const TEnding ENDINGS[] = {
    {"exit", [] { std::exit(0); }, false},
    {"an exception nothing catches", [] { std::thread([] { throw std::runtime_error("nobody catches this"); }).join(); },
     true},
};

// The benchmark's own process has ended: gone, or a zombie nobody has reaped yet.
bool ENDED(pid_t PID)
{
  if (kill(PID, 0) != 0)
    return errno == ESRCH;
  const std::string STAT = READ_FILE("/proc/" + std::to_string(PID) + "/stat");
  const std::size_t AFTER_NAME = STAT.rfind(')');
  return AFTER_NAME != std::string::npos && STAT.compare(AFTER_NAME, 3, ") Z") == 0;
}

TEST(EndingDuringARun, EndsTheBenchmarkAndRemovesItsFiles)
{
  for (const TEnding &ENDING : ENDINGS) {
    SCOPED_TRACE(ENDING.NAME);
    const TScratch APP("ending-app");
    const TScratch TEMP("ending-tmp");
    WRITE_PROGRAM(APP.PATH / "korvanis", "#!/bin/sh\necho $$ > \"$(dirname \"$0\")/pid.tmp\"\n"
                                         "mv \"$(dirname \"$0\")/pid.tmp\" \"$(dirname \"$0\")/pid\"\nexec sleep 60\n");
    const pid_t PROGRAM = fork();
    ASSERT_GE(PROGRAM, 0);
    if (PROGRAM == 0) {
      const rlimit NO_CORE{0, 0};
      setrlimit(RLIMIT_CORE, &NO_CORE);
      setenv("TMPDIR", TEMP.PATH.c_str(), 1);
      APP_DIRECTORY = APP.PATH.string() + "/";
      // As in the window's handler, a run cut short fails quietly.
      std::thread([] {
        try {
          RUN_KORVANIS("-b1");
        } catch (const std::exception &) {
        }
      }).detach();
      while (!std::filesystem::exists(APP.PATH / "pid"))
        usleep(1000);
      ENDING.END();
      _exit(99);
    }
    int STATUS = 0;
    ASSERT_EQ(waitpid(PROGRAM, &STATUS, 0), PROGRAM);
    if (ENDING.ABORTS) {
      EXPECT_TRUE(WIFSIGNALED(STATUS) && WTERMSIG(STATUS) == SIGABRT) << STATUS;
    } else {
      EXPECT_TRUE(WIFEXITED(STATUS) && WEXITSTATUS(STATUS) == 0) << STATUS;
    }
    const pid_t BENCHMARK = std::stoi(READ_FILE(APP.PATH / "pid"));
    const auto DEADLINE = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ENDED(BENCHMARK) && std::chrono::steady_clock::now() < DEADLINE)
      usleep(10000);
    EXPECT_TRUE(ENDED(BENCHMARK)) << "the benchmark outlived the program";
    EXPECT_TRUE(IS_EMPTY_DIR(TEMP.PATH)) << "a temporary file was left";
  }
}

} // namespace
