#pragma once
#include <QRadioButton>
#include <functional>

// A radio button whose state only its view sets: a click asks the view, which turns it on and its
// siblings off.
class RadioButtonWidget : public QRadioButton {
 public:
  RadioButtonWidget();

  std::function<void()> onClicked;  // Qt thread only

 protected:
  bool hitButton(const QPoint& position) const override;  // the whole frame, as on the platform
  void nextCheckState() override;
};
