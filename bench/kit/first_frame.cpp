#include "first_frame.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>

#include "monotonic_clock.h"

namespace {

void ReportAndExit(long long launchedAt) {
  std::printf("first_frame_us %lld\n", (MonotonicNanoseconds() - launchedAt) / 1000);
  std::fflush(stdout);
  _exit(0);
}

// Sees the first expose of a window before the window paints itself; the report is queued behind it,
// so it runs once that paint has been done and flushed to the display.
class FirstExposeFilter : public QObject {
 public:
  explicit FirstExposeFilter(long long launchedAt) : fLaunchedAt(launchedAt) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose && !fSeen) {
      auto* window = qobject_cast<QWindow*>(watched);
      if (window != nullptr && window->isExposed()) {
        fSeen = true;
        const long long launchedAt = fLaunchedAt;
        QTimer::singleShot(0, [launchedAt] { ReportAndExit(launchedAt); });
      }
    }
    return false;
  }

 private:
  long long fLaunchedAt;
  bool fSeen = false;
};

}  // namespace

void ExitAtFirstFrame() {
  const char* launch = std::getenv("BENCH_LAUNCH_NS");
  QCoreApplication* application = QCoreApplication::instance();
  if (launch == nullptr || application == nullptr) {
    std::fprintf(stderr, "first frame: needs BENCH_LAUNCH_NS and a Qt application object\n");
    std::exit(1);
  }
  application->installEventFilter(new FirstExposeFilter(std::atoll(launch)));
}
