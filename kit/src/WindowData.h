#pragma once
#include <string>
#include <vector>

#include "Window.h"

class QWidget;

// Fields marked "Qt thread" are only touched there.
struct BWindow::Data {
  BView* top = nullptr;       // the view that fills the window; its widget is the window's content
  QWidget* widget = nullptr;  // Qt thread
  QWidget* frame = nullptr;   // Qt thread: the frame the kit draws around the content, if any
  window_type type = B_TITLED_WINDOW;
  uint32 flags = 0;
  uint32 workspaces = 0;
  std::string title;             // Qt thread
  int hideCount = 1;             // Qt thread; shown while <= 0
  std::vector<BWindow*> subset;  // Qt thread

  QWidget* OnScreen() const { return frame ? frame : widget; }  // the window on the screen
};
