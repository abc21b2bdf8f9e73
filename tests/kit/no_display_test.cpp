/*
 * Runs a small program in a child process without a usable display and checks its exit status and
 * the single line it writes to standard error.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

struct ProbeRun {
  // Kept if the pipe or the fork fails; on Linux WIFEXITED is false for -1, so the test then
  // stops.
  int status = -1;
  std::string errors;
};

// Runs the probe, which only makes the application object, with the display variables unset and
// DISPLAY set to `display` unless null.
ProbeRun RunProbe(const char* display) {
  ProbeRun run;
  int errors[2];
  if (pipe(errors) != 0) return run;
  const pid_t child = fork();
  if (child < 0) return run;
  if (child == 0) {
    unsetenv("DISPLAY");
    if (display) setenv("DISPLAY", display, 1);
    unsetenv("WAYLAND_DISPLAY");
    // The tests' main may have set this to offscreen, which needs no display.
    unsetenv("QT_QPA_PLATFORM");
    dup2(errors[1], STDERR_FILENO);
    close(errors[0]);
    close(errors[1]);
    execl(KIT_NO_DISPLAY_PROBE, KIT_NO_DISPLAY_PROBE, static_cast<char*>(nullptr));
    // Reached only if execl fails; 127 then fails the check for 1.
    _exit(127);
  }
  // While this end stays open, read would never report the end of the output.
  close(errors[1]);
  char buffer[512];
  ssize_t got;
  while ((got = read(errors[0], buffer, sizeof buffer)) > 0) run.errors.append(buffer, got);
  close(errors[0]);
  waitpid(child, &run.status, 0);
  return run;
}

}  // namespace

TEST(NoDisplayTest, SaysSoInOneLineAndExitsOne) {
  struct Case {
    const char* display;
    const char* says;
  } cases[] = {
      {nullptr, "no display"}, {":9731", "cannot open the display (DISPLAY=:9731)"},  // set, but no server answers
  };
  for (const Case& c : cases) {
    const ProbeRun run = RunProbe(c.display);
    const std::string& text = run.errors;
    ASSERT_TRUE(WIFEXITED(run.status)) << text;
    EXPECT_EQ(WEXITSTATUS(run.status), 1) << text;
    ASSERT_FALSE(text.empty());
    // The first newline is the last character, so there is exactly one line.
    EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
    EXPECT_NE(text.find("xvfb-run"), std::string::npos) << text;
  }
}
