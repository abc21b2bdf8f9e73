#pragma once
#include <QMargins>
#include <QWidget>

// The title bar and border the kit draws around a window's widget on Wayland, where Qt's own
// decoration shows every button whatever the window's flags. Its buttons follow the same Qt window
// flags a window manager reads on X11, and the edges resize only where the size limits allow it.
class WindowFrame : public QWidget {
 public:
  enum Button { kMinimize, kZoom, kClose };

  // Whether a window with these Qt flags gets the kit's frame on this platform.
  static bool Wanted(Qt::WindowFlags flags);
  static QMargins Margins();  // around the content: the title bar on top, the border elsewhere

  // Takes `content` in as its child; `flags` are the window's Qt flags, without the frame.
  WindowFrame(QWidget* content, Qt::WindowFlags flags);

  QRect ButtonRect(Button button) const;  // empty when the window has no such button

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  bool HasButton(Button button) const;
  int ButtonAt(QPoint point) const;  // -1 if none
  Qt::Edges EdgesAt(QPoint point) const;
  void Press(Button button);

  QWidget* fContent;
  Qt::WindowFlags fFlags;
  int fPressed = -1;
};
