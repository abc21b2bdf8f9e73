#pragma once
#include <QPointer>
#include <QScrollBar>

// Stands in for a scroll area's own (hidden) scroll bar and copies every change of range, steps
// and value to the scroll bar shown beside the area; moving the shown one scrolls the area.
class ScrollBarMirror : public QScrollBar {
 public:
  ScrollBarMirror(Qt::Orientation orientation, QScrollBar* shown);

 protected:
  void sliderChange(SliderChange change) override;

 private:
  void CopyToShown();

  QPointer<QScrollBar> fShown;
};
