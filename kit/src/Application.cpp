#include "Application.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QApplication>
#include <QCursor>
#include <QSocketNotifier>
#include <QWidget>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AppDefs.h"
#include "Look.h"
#include "LooperData.h"
#include "ProgramName.h"
#include "QtThread.h"
#include "Window.h"
#include "WindowRegistry.h"

BApplication* be_app = nullptr;

namespace {

int gSignalPipe[2] = {-1, -1};
// Asked by the user or the system to end: an interrupt, a termination, the terminal hanging up.
constexpr int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Qt keeps references to these for its whole life.
int gArgc = 1;
char* gArgv[] = {nullptr, nullptr};

bool HasValue(const char* variable) {
  const char* value = std::getenv(variable);
  return value && *value;
}

// Qt would abort deep inside with several lines; say it once, plainly.
void ExitWithoutDisplay() {
  if (HasValue("DISPLAY") || HasValue("WAYLAND_DISPLAY") || HasValue("QT_QPA_PLATFORM")) return;
  std::fprintf(stderr,
               "%s: no display (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are unset); run it on a "
               "desktop, or without one as: xvfb-run %s\n",
               kit::ProgramName(), kit::ProgramName());
  std::exit(1);
}

// While Qt starts, its messages are held back; if it cannot start at all (a display that is set but
// does not answer), the program says so in one line instead of aborting.
std::vector<std::pair<QtMsgType, QString>>* gHeldMessages = nullptr;

void HoldStartupMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type != QtFatalMsg) {
    gHeldMessages->emplace_back(type, text);
    return;
  }
  const char* variable = HasValue("WAYLAND_DISPLAY") ? "WAYLAND_DISPLAY" : "DISPLAY";
  const char* value = std::getenv(variable);
  std::fprintf(
      stderr,
      "%s: cannot open the display (%s=%s); run it on a desktop, or without one as: xvfb-run %s\n",
      kit::ProgramName(), variable, value ? value : "", kit::ProgramName());
  std::_Exit(1);
}

std::unique_ptr<QApplication> StartQt() {
  std::vector<std::pair<QtMsgType, QString>> held;
  gHeldMessages = &held;
  const QtMessageHandler previous = qInstallMessageHandler(HoldStartupMessage);
  auto qt = std::make_unique<QApplication>(gArgc, gArgv);
  qInstallMessageHandler(previous);
  gHeldMessages = nullptr;
  for (const auto& [type, text] : held) {
    if (type == QtDebugMsg)
      qDebug("%s", qUtf8Printable(text));
    else if (type == QtInfoMsg)
      qInfo("%s", qUtf8Printable(text));
    else
      qWarning("%s", qUtf8Printable(text));
  }
  return qt;
}

extern "C" void OnQuitSignal(int) {
  const int saved = errno;
  const char byte = 1;
  if (write(gSignalPipe[1], &byte, 1) < 0) {
    // Nothing to do: a full pipe already holds a pending request.
  }
  errno = saved;
}

}  // namespace

struct BApplication::AppData {
  std::string signature;
  std::unique_ptr<QApplication> qt;
  std::unique_ptr<QSocketNotifier> signalNotifier;
  struct sigaction oldActions[std::size(kQuitSignals)]{};
  bool cursorHidden = false;
};

app_info::app_info() : thread(-1), team(-1), port(-1), flags(0), ref(), signature() {}

BApplication::BApplication(const char* signature) : BLooper(signature), fAppData(new AppData) {
  fAppData->signature = signature ? signature : "";
  gArgv[0] = kit::ProgramName();
  ExitWithoutDisplay();

  fAppData->qt = StartQt();
  fAppData->qt->setQuitOnLastWindowClosed(false);
  kit::SetQtThread();
  ApplyKitLook(*fAppData->qt);
  fLooperData->onQtThread = true;
  fLooperData->thread = static_cast<thread_id>(syscall(SYS_gettid));
  fLooperData->threadStdId = std::this_thread::get_id();
  fLooperData->running = true;

  // These signals become a quit request, handled like any other.
  if (pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kQuitSignals); ++i) {
      sigaction(kQuitSignals[i], nullptr, &fAppData->oldActions[i]);
      // A program started to outlive its terminal (nohup) keeps ignoring the hang-up.
      if (kQuitSignals[i] == SIGHUP && fAppData->oldActions[i].sa_handler == SIG_IGN) continue;
      sigaction(kQuitSignals[i], &action, nullptr);
    }
    fAppData->signalNotifier = std::make_unique<QSocketNotifier>(gSignalPipe[0], QSocketNotifier::Read);
    QObject::connect(fAppData->signalNotifier.get(), &QSocketNotifier::activated, [this] {
      char bytes[64];
      while (read(gSignalPipe[0], bytes, sizeof bytes) > 0) {
      }
      PostMessage(B_QUIT_REQUESTED);
    });
  }

  be_app = this;
  kit::SetApplication(this);
}

// Windows still open are told to quit and disposed of by their own threads, while this thread keeps
// handling Qt's events for them. A window busy in a handler is not waited for: its thread is left to
// end with the process, and stops for good at its next call into a view.
BApplication::~BApplication() {
  kit::SetApplication(nullptr);
  be_app = nullptr;
  fLooperData->closing = true;

  std::vector<BWindow*> neverShown;
  std::vector<std::shared_ptr<kit::Completion>> going;
  kit::ForEachWindow([&](BWindow* window) {
    LooperData* data = window->fLooperData.get();
    if (!data->running) {
      neverShown.push_back(window);
      return;
    }
    std::shared_ptr<kit::Completion> done = data->ended;
    if (!data->TellToQuit()) going.push_back(done);
  });
  for (BWindow* window : neverShown) delete window;
  for (const auto& done : going)
    while (!done->IsDone()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

  if (fAppData->signalNotifier) {
    fAppData->signalNotifier.reset();
    for (std::size_t i = 0; i < std::size(kQuitSignals); ++i)
      sigaction(kQuitSignals[i], &fAppData->oldActions[i], nullptr);
    close(gSignalPipe[0]);
    close(gSignalPipe[1]);
    gSignalPipe[0] = gSignalPipe[1] = -1;
  }
  kit::QtThreadGone();
  // What is left belongs to windows whose threads were left behind; none of them reaches Qt again.
  const QWidgetList leftOver = QApplication::topLevelWidgets();
  for (QWidget* widget : leftOver) delete widget;
  fAppData->qt.reset();
  delete fAppData;
}

thread_id BApplication::Run() {
  PostMessage(B_READY_TO_RUN);
  fAppData->qt->exec();
  return Thread();
}

// Not QCoreApplication::quit(): that first asks every window to close, and ours say no.
void BApplication::Quit() {
  kit::PostToQtThread([] { QCoreApplication::exit(0); });
}

// Each window is asked in turn; one that is busy in a handler cannot answer now and counts as a no.
// Locked, a window cannot go until it is unlocked; one that went meanwhile is not asked, nor is any
// part of it read. One that agrees is told to quit still locked, as its own thread, once let go, may
// dispose of it at once.
bool BApplication::QuitRequested() {
  for (BWindow* window : kit::WindowsNow()) {
    LooperData* data = nullptr;
    bool locked = false;
    if (!kit::WithWindow(window, [&] {
          data = window->fLooperData.get();
          locked = data->TryLock();
        }))
      continue;
    if (!locked) return false;
    if (!window->QuitRequested()) {
      data->Unlock();
      return false;
    }
    window->Quit();  // gives up the lock
  }
  return true;
}

void BApplication::ReadyToRun() {}

void BApplication::MessageReceived(BMessage* message) { BLooper::MessageReceived(message); }

void BApplication::DispatchMessage(BMessage* message, BHandler* handler) {
  if (message->what == B_READY_TO_RUN && (!handler || handler == this)) {
    ReadyToRun();
    return;
  }
  BLooper::DispatchMessage(message, handler);
}

status_t BApplication::GetAppInfo(app_info* info) const {
  if (!info) return B_BAD_VALUE;
  *info = app_info();
  info->thread = Thread();
  info->team = static_cast<team_id>(getpid());
  std::snprintf(info->signature, sizeof info->signature, "%s", fAppData->signature.c_str());
  const std::string executable = kit::ExecutablePath();
  if (executable.empty()) return B_ERROR;
  return get_ref_for_path(executable.c_str(), &info->ref);
}

void BApplication::HideCursor() {
  kit::RunOnQtThread([&] {
    if (fAppData->cursorHidden) return;
    QApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
    fAppData->cursorHidden = true;
  });
}

void BApplication::ShowCursor() {
  kit::RunOnQtThread([&] {
    if (!fAppData->cursorHidden) return;
    QApplication::restoreOverrideCursor();
    fAppData->cursorHidden = false;
  });
}

bool BApplication::IsCursorHidden() const {
  return kit::CallOnQtThread([&] { return fAppData->cursorHidden; });
}

int32 BApplication::CountWindows() const { return kit::CountWindows(); }

BWindow* BApplication::WindowAt(int32 index) const { return kit::WindowAt(index); }
