// Posting a message to a window and having its handler run: the time from PostMessage until the
// handler has signalled back, over many round trips, beside the same round trip with Qt alone (an
// event posted to an object that lives on its own QThread). Prints a Markdown table.
#include <AppDefs.h>
#include <Application.h>
#include <Message.h>
#include <Window.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <semaphore>
#include <thread>
#include <vector>

namespace {

constexpr uint32 MSG_PING = 0x70696e67;  // 'ping'
constexpr int kWarmUp = 2000;
constexpr int kRoundTrips = 20000;

std::binary_semaphore gHandled{0};

class TPingWindow : public BWindow {
 public:
  TPingWindow()
      : BWindow(BRect(20, 20, 219, 119), "Message bench", B_TITLED_WINDOW, B_QUIT_ON_WINDOW_CLOSE) {}

  void MessageReceived(BMessage* message) override {
    if (message->what == MSG_PING)
      gHandled.release();
    else
      BWindow::MessageReceived(message);
  }
};

class PingObject : public QObject {
 public:
  static inline const QEvent::Type kPing = static_cast<QEvent::Type>(QEvent::registerEventType());

  bool event(QEvent* event) override {
    if (event->type() != kPing) return QObject::event(event);
    gHandled.release();
    return true;
  }
};

struct Summary {
  double medianUs;
  double p99Us;
};

// Times kRoundTrips calls of `post`, each waiting until the handler has released gHandled.
Summary Measure(const std::function<void()>& post) {
  for (int i = 0; i < kWarmUp; ++i) {
    post();
    gHandled.acquire();
  }
  std::vector<double> microseconds(kRoundTrips);
  for (double& sample : microseconds) {
    const auto start = std::chrono::steady_clock::now();
    post();
    gHandled.acquire();
    sample = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  }
  std::sort(microseconds.begin(), microseconds.end());
  return Summary{microseconds[kRoundTrips / 2], microseconds[kRoundTrips * 99 / 100]};
}

}  // namespace

int main() {
  BApplication application("application/x-vnd.KorVanis-MessageBench");
  auto* window = new TPingWindow();
  window->Show();

  QThread qtThread;
  PingObject pingObject;
  pingObject.moveToThread(&qtThread);
  qtThread.start();

  std::thread measurer([window, &pingObject] {
    BMessage ping(MSG_PING);
    const Summary kit = Measure([&] { window->PostMessage(&ping); });
    const Summary qt =
        Measure([&] { QCoreApplication::postEvent(&pingObject, new QEvent(PingObject::kPing)); });
    std::printf(
        "| %d round trips | kit: BWindow::PostMessage | Qt: postEvent to a QThread | ratio | target |\n",
        kRoundTrips);
    std::printf("|---|---|---|---|---|\n");
    std::printf("| median | %.1f µs | %.1f µs | %.2f | kit under 50 µs |\n", kit.medianUs, qt.medianUs,
                kit.medianUs / qt.medianUs);
    std::printf("| 99th percentile | %.1f µs | %.1f µs | %.2f | |\n", kit.p99Us, qt.p99Us,
                kit.p99Us / qt.p99Us);
    std::fflush(stdout);
    be_app->PostMessage(B_QUIT_REQUESTED);
  });
  application.Run();
  measurer.join();
  qtThread.quit();
  qtThread.wait();
  return 0;
}
