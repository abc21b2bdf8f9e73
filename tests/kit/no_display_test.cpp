#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

// The probe only makes the application object; without a display that must end it cleanly.
TEST(NoDisplayTest, SaysSoInOneLineAndExitsOne) {
  int errors[2];
  ASSERT_EQ(pipe(errors), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("QT_QPA_PLATFORM");
    dup2(errors[1], STDERR_FILENO);
    close(errors[0]);
    close(errors[1]);
    execl(KIT_NO_DISPLAY_PROBE, KIT_NO_DISPLAY_PROBE, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(errors[1]);
  std::string text;
  char buffer[512];
  ssize_t got;
  while ((got = read(errors[0], buffer, sizeof buffer)) > 0) text.append(buffer, got);
  close(errors[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << text;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
  EXPECT_NE(text.find("no display"), std::string::npos) << text;
  EXPECT_NE(text.find("xvfb-run"), std::string::npos) << text;
}
