// Starts two programs in turn, ROUNDS times each, and compares their start-up: the time from the launch
// to the first painted frame (reported by the program, see first_frame.h) and the peak resident memory
// (the kernel's figure for the ended child). Prints a Markdown table with medians and ratios.
// Usage: kit_startup_runner ROUNDS NAME_A PROGRAM_A NAME_B PROGRAM_B
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "monotonic_clock.h"

extern char** environ;

namespace {

constexpr int kWarmUpRounds = 2;
// Limits each wait for output, not the whole run: the count starts again after every read.
constexpr int kTimeoutMs = 30000;

struct Run {
  double firstFrameMs;
  double peakMiB;
};

// Runs the program once with its standard output on a pipe, reads that to its end, then reaps the
// child for its exit status and memory use. Throws unless the child reported a frame and exited
// with 0.
Run Launch(const std::string& program) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);

  std::vector<std::string> variables;
  // An inherited BENCH_LAUNCH_NS is left out, since the child's getenv could find that old value
  // before the new one.
  for (char** variable = environ; *variable != nullptr; ++variable)
    if (std::string(*variable).rfind("BENCH_LAUNCH_NS=", 0) != 0) variables.emplace_back(*variable);
  // The reading has to be in the environment before the spawn, so building the pointer arrays
  // below counts as start-up time, for both programs alike.
  variables.push_back("BENCH_LAUNCH_NS=" + std::to_string(MonotonicNanoseconds()));
  std::vector<char*> environment;
  // These pointers lead into the strings of `variables`, which must stay unchanged until the
  // spawn.
  for (std::string& variable : variables) environment.push_back(variable.data());
  environment.push_back(nullptr);
  std::vector<char*> arguments{const_cast<char*>(program.c_str()), nullptr};
  pid_t child = 0;
  const int spawned =
      posix_spawn(&child, program.c_str(), &actions, nullptr, arguments.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held this write end, read would never see the end of the output and every run
  // would last until the timeout.
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    throw std::runtime_error("cannot start " + program);
  }

  std::string output;
  char buffer[256];
  pollfd ready{out[0], POLLIN, 0};
  bool silent = false;
  for (;;) {
    // A failed poll is treated like a timeout: the child is killed.
    if (poll(&ready, 1, kTimeoutMs) <= 0) {
      silent = true;
      break;
    }
    const ssize_t got = read(out[0], buffer, sizeof buffer);
    if (got <= 0) break;
    output.append(buffer, static_cast<size_t>(got));
  }
  close(out[0]);
  // Must precede wait4, which would otherwise block on a hung child. A child killed here fails the
  // WIFEXITED test below.
  if (silent) kill(child, SIGKILL);
  int status = 0;
  rusage usage{};
  // wait4 gives the usage of this child alone; RUSAGE_CHILDREN would give the largest peak of all
  // children so far.
  wait4(child, &status, 0, &usage);

  long long microseconds = -1;
  // The report must be the first thing printed: other text before it makes the match fail.
  if (std::sscanf(output.c_str(), "first_frame_us %lld", &microseconds) != 1 || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    throw std::runtime_error(program + " showed no first frame (output: '" + output + "')");
  return Run{microseconds / 1000.0, usage.ru_maxrss / 1024.0};
}

// Takes a copy, because it sorts. The values must not be empty, which main ensures by refusing
// fewer than one round. For 1, 2, 3 and 10 the result is 2.5.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 || std::atoi(argv[1]) < 1) {
    std::fprintf(stderr, "usage: %s ROUNDS NAME_A PROGRAM_A NAME_B PROGRAM_B\n", argv[0]);
    return 2;
  }
  const int rounds = std::atoi(argv[1]);
  const std::string programs[2] = {argv[3], argv[5]};
  std::vector<double> frameMs[2], peakMiB[2];
  try {
    for (int round = 0; round < kWarmUpRounds + rounds; ++round) {
      // Alternate which one goes first, so that neither always finds the caches warmed by the other.
      for (int turn = 0; turn < 2; ++turn) {
        // Round 2, the first one kept, runs A then B; round 3 runs B then A.
        const int which = (round + turn) % 2;
        const Run run = Launch(programs[which]);
        if (round < kWarmUpRounds) continue;
        frameMs[which].push_back(run.firstFrameMs);
        peakMiB[which].push_back(run.peakMiB);
      }
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "startup runner: %s\n", error.what());
    return 1;
  }

  const double frames[2] = {Median(frameMs[0]), Median(frameMs[1])};
  const double peaks[2] = {Median(peakMiB[0]), Median(peakMiB[1])};
  std::printf("| median of %d runs | %s | %s | ratio | target |\n", rounds, argv[2], argv[4]);
  std::printf("|---|---|---|---|---|\n");
  // The ratio is A over B, so the program held to the target is given first and its peer second.
  std::printf("| start to first frame | %.1f ms | %.1f ms | %.2f | at most 1.2 |\n", frames[0], frames[1],
              frames[0] / frames[1]);
  std::printf("| peak resident memory | %.1f MiB | %.1f MiB | %.2f | at most 1.2 |\n", peaks[0], peaks[1],
              peaks[0] / peaks[1]);
  return 0;
}
