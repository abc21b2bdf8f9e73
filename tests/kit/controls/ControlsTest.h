#pragma once
// A window that records every message its handler gets, for the controls' tests.
#include <QTest>
#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "KitTest.h"
#include "Message.h"
#include "View.h"
#include "Window.h"

namespace controlstest {

constexpr uint32 kQueueDrained = 90001;

class RecordingWindow : public BWindow {
 public:
  explicit RecordingWindow(BRect frame = BRect(100, 100, 499, 399))
      : BWindow(frame, "controls", B_TITLED_WINDOW, B_NOT_ZOOMABLE) {}

  void MessageReceived(BMessage* message) override {
    BWindow::MessageReceived(message);
    std::function<void(BMessage*)> handler;
    {
      std::lock_guard lock(fMutex);
      handler = fHandler;
    }
    if (handler) handler(message);
    std::lock_guard lock(fMutex);
    fCodes.push_back(message->what);
  }

  // Runs on the window's thread for each message, before it is recorded.
  void SetHandler(std::function<void(BMessage*)> handler) {
    std::lock_guard lock(fMutex);
    fHandler = std::move(handler);
  }

  std::vector<uint32> Codes() const {
    std::lock_guard lock(fMutex);
    std::vector<uint32> codes;
    for (uint32 code : fCodes)
      if (code != kQueueDrained) codes.push_back(code);
    return codes;
  }

  // The codes of every message posted before this call, once all of them have been handled:
  // a marker goes through the queue behind them.
  std::vector<uint32> CodesWhenDrained() {
    const size_t markers = CountMarkers() + 1;
    PostMessage(kQueueDrained);
    kittest::WaitFor([&] { return CountMarkers() == markers; });
    return Codes();
  }

  // Runs `work` on the window's thread, as a handler would, and returns when it is done.
  void RunInHandler(const std::function<void()>& work) {
    std::atomic<bool> done{false};
    const uint32 code = 90002;
    SetHandler([&](BMessage* message) {
      if (message->what != code) return;
      work();
      done = true;
    });
    PostMessage(code);
    kittest::WaitFor([&] { return done.load(); });
    SetHandler(nullptr);
    std::lock_guard lock(fMutex);
    std::erase(fCodes, code);
  }

 private:
  size_t CountMarkers() const {
    std::lock_guard lock(fMutex);
    return static_cast<size_t>(std::count(fCodes.begin(), fCodes.end(), kQueueDrained));
  }

  mutable std::mutex fMutex;
  std::vector<uint32> fCodes;
  std::function<void(BMessage*)> fHandler;
};

// A shown window with a panel-coloured background view that fills it.
class ControlsTest : public kittest::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    fWindow = new RecordingWindow;
    fBackground = new BView(fWindow->Bounds(), "background", B_FOLLOW_ALL, B_WILL_DRAW);
    fBackground->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    fWindow->AddChild(fBackground);
  }

  // Shows the window and waits until it has the keyboard.
  void ShowWindow() {
    fWindow->Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(kittest::WidgetOf(fWindow)));
  }

  template <class V>
  V* Add(V* view, BView* parent = nullptr) {
    (parent ? parent : fBackground)->AddChild(view);
    return view;
  }

  RecordingWindow* fWindow = nullptr;
  BView* fBackground = nullptr;
};

}  // namespace controlstest
