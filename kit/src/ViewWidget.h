#pragma once
#include <QWidget>

#include "ViewData.h"

// The widget of a plain BView: paints the view colour, then lets the view's Draw paint on top.
class ViewWidget : public QWidget {
 public:
  explicit ViewWidget(QWidget* parent = nullptr);
  void SetViewData(BView::Data* data) { fData = data; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  BView::Data* ViewData() const { return fData; }

 private:
  BView::Data* fData = nullptr;
};
