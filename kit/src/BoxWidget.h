#pragma once
#include <QWidget>

#include "InterfaceDefs.h"

// A frame drawn around its children, its label standing on the top border.
class BoxWidget : public QWidget {
 public:
  explicit BoxWidget(QWidget* parent = nullptr);

  void SetLabel(const QString& label);
  void SetBorder(border_style border);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString fLabel;
  border_style fBorder = B_FANCY_BORDER;
};
