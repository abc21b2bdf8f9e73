#pragma once
#include <QWidget>
#include <string>

#include "InterfaceDefs.h"

// A frame drawn around its children, its label standing on the top border.
class BoxWidget : public QWidget {
 public:
  explicit BoxWidget(QWidget* parent = nullptr);

  void SetLabel(const char* label);
  const std::string& Label() const { return fLabel; }
  void SetBorder(border_style border);
  border_style Border() const { return fBorder; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string fLabel;
  border_style fBorder = B_FANCY_BORDER;
};
