#pragma once
#include "ViewWidget.h"

class BWindow;

// The widget of a window's top view: the window on the screen, or its content inside the frame the
// kit draws (WindowFrame).
class WindowWidget : public ViewWidget {
 public:
  explicit WindowWidget(BWindow* window);

  // The window is being disposed of: from now on its widget's events reach nothing of it.
  void ForgetWindow() { fWindow = nullptr; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  BWindow* fWindow;  // Qt thread
};
