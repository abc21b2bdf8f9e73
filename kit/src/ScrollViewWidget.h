#pragma once
#include <QPointer>
#include <QWidget>

#include "InterfaceDefs.h"

// The border around a scroll view's target and its scroll bars, drawn in the navigation colour
// while the target has the focus.
class ScrollViewWidget : public QWidget {
 public:
  ScrollViewWidget();

  void SetBorder(border_style border);
  void SetTarget(QWidget* target);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  border_style fBorder = B_FANCY_BORDER;
  QPointer<QWidget> fTarget;
};
