#pragma once
#include "ViewWidget.h"

class BWindow;

// The widget of a window's top view: the window on the screen, or its content inside the frame the
// kit draws (WindowFrame).
class WindowWidget : public ViewWidget {
 public:
  explicit WindowWidget(BWindow* window);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  BWindow* fWindow;
};
