// The peer of kit_startup.cpp: the same window and the same 21 views, built directly with Qt Widgets.
#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include "first_frame.h"

namespace {

// The kit's frames are inclusive rectangles (left, top, right, bottom); Qt's take a width and height.
QRect Frame(int left, int top, int right, int bottom) {
  // Both edges belong to the rectangle, hence the added one: Frame(8, 32, 385, 281) becomes 378 by
  // 250 pixels at (8, 32).
  return QRect(left, top, right - left + 1, bottom - top + 1);
}

// The parent goes last in the constructor call, after the text, as Qt's widget constructors take
// it. It owns the new widget, so nothing here deletes one, and the frame is relative to it.
template <class Widget, class... Arguments>
Widget* Add(QWidget* parent, const QRect& frame, const char* name, Arguments&&... arguments) {
  auto* widget = new Widget(std::forward<Arguments>(arguments)..., parent);
  widget->setObjectName(name);
  widget->setGeometry(frame);
  return widget;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  // Ends the process with status 1 when BENCH_LAUNCH_NS is unset, so the program needs a launcher
  // that sets it.
  ExitAtFirstFrame();

  QWidget window;
  window.setWindowTitle("Start-up bench");
  window.setGeometry(Frame(382, 122, 783, 720));

  auto* view = Add<QWidget>(&window, Frame(0, 0, 401, 632), "aView");
  Add<QLabel>(view, Frame(8, 8, 112, 21), "Label1", "KORvanis GUI");
  auto* parameters = Add<QGroupBox>(view, Frame(8, 32, 385, 281), "GroupBox1", " Parameters ");
  Add<QLabel>(parameters, Frame(16, 198, 209, 211), "LABEL2", "Gbytes per pass (defaut is 4) -g :");
  Add<QLabel>(parameters, Frame(16, 222, 197, 235), "LABEL3", "Mbytes per array (default is 16) -m :");
  Add<QLineEdit>(parameters, Frame(192, 192, 265, 213), "EDIT1", "4");
  Add<QLineEdit>(parameters, Frame(192, 216, 265, 237), "EDIT2", "16");
  // Nested frames add up: the first radio button, at (12, 18) in this box, lies at (36, 74) in
  // aView. Sharing this parent also makes the six buttons exclusive.
  auto* benchmark = Add<QGroupBox>(parameters, Frame(16, 24, 353, 185), "GROUPBOX2", " Benchmark ");
  Add<QRadioButton>(benchmark, Frame(12, 18, 165, 35), "RADIOBUTTON1", "1 -- INTmark (writing) ")
      ->setChecked(true);
  Add<QRadioButton>(benchmark, Frame(12, 42, 141, 59), "RADIOBUTTON2", "2 -- INTmark (reading)");
  Add<QRadioButton>(benchmark, Frame(12, 66, 125, 83), "RADIOBUTTON3", "3 -- INTmem");
  Add<QRadioButton>(benchmark, Frame(12, 90, 165, 107), "RADIOBUTTON4", "4 -- FLOATmark (writing)");
  Add<QRadioButton>(benchmark, Frame(12, 114, 149, 131), "RADIOBUTTON5", "5 -- FLOATmark (reading)");
  Add<QRadioButton>(benchmark, Frame(12, 138, 125, 155), "RADIOBUTTON6", "6 -- FLOATmem");
  auto* results = Add<QGroupBox>(view, Frame(8, 288, 385, 561), "GroupBox3", " Results ");
  // The scroll view: a plain border around the text area and its two scroll bars.
  auto* scroll = Add<QFrame>(results, Frame(7, 15, 376, 272), "MEMO1_scroll");
  // The frame is 370 by 258 and the text area 368 by 256 at (1, 1), which leaves one pixel on each
  // side for this border. The text area's own frame is turned off so that it adds no second one.
  scroll->setFrameStyle(QFrame::Box | QFrame::Plain);
  auto* memo = Add<QPlainTextEdit>(scroll, Frame(1, 1, 368, 256), "MEMO1");
  memo->setFrameStyle(QFrame::NoFrame);
  // By default an empty text area shows no scroll bars, and the measured frame would lack their
  // painting.
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setFocus();
  Add<QPushButton>(view, Frame(312, 568, 385, 593), "Button1", "Quit");
  Add<QPushButton>(view, Frame(8, 568, 83, 593), "Button2", "Launch");
  Add<QPushButton>(view, Frame(210, 568, 283, 593), "Button3", "About");
  Add<QPushButton>(view, Frame(110, 568, 193, 593), "Button4", "Complet test");

  window.show();
  return application.exec();
}
