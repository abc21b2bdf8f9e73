// CPU at rest: the process's CPU time over a few seconds while one of the front-end's windows is
// shown and nothing happens, against the same window made and left hidden.
// Usage: kit_at_rest graph|about shown|hidden [SECONDS]; prints "cpu_ticks N" (clock ticks,
// user and system, of the whole process over the measured seconds). Run it in build/app, where the
// About window finds its pictures.
#include <Application.h>
#include <sys/times.h>

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "form_about.h"
#include "form_graph.h"

namespace {

clock_t CpuTicks() {
  tms now{};
  times(&now);
  return now.tms_utime + now.tms_stime;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || (std::strcmp(argv[1], "graph") != 0 && std::strcmp(argv[1], "about") != 0) ||
      (std::strcmp(argv[2], "shown") != 0 && std::strcmp(argv[2], "hidden") != 0)) {
    std::fprintf(stderr, "usage: %s graph|about shown|hidden [SECONDS]\n", argv[0]);
    return 2;
  }
  const int seconds = argc > 3 ? std::atoi(argv[3]) : 3;
  BApplication application("application/x-vnd.KorVanis-AtRestBench");
  BWindow* window = nullptr;
  if (std::strcmp(argv[1], "graph") == 0)
    window = new TForm_Graph();
  else
    window = new TForm_About();
  if (std::strcmp(argv[2], "shown") == 0) window->Show();

  // A second to settle (the first frames), then the measured seconds.
  clock_t start = 0;
  QTimer::singleShot(1000, [&] { start = CpuTicks(); });
  QTimer::singleShot(1000 + seconds * 1000, [&] {
    std::printf("cpu_ticks %ld\n", static_cast<long>(CpuTicks() - start));
    std::fflush(stdout);
    QCoreApplication::exit(0);
  });
  application.Run();
  return 0;
}
