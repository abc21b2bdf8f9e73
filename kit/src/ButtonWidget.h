#pragma once
#include <QPushButton>
#include <functional>

// A push button that also clicks on Enter while it has the focus.
class ButtonWidget : public QPushButton {
 public:
  ButtonWidget();

  std::function<void()> onClicked;  // Qt thread only

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};
