#include <QCloseEvent>
#include <QTest>

#include "KitTest.h"
#include "WindowFrame.h"

using kittest::AppTest;

namespace {

// Stands for the window's widget: counts the close requests it gets, and refuses them.
class Content : public QWidget {
 public:
  int closes = 0;

 protected:
  void closeEvent(QCloseEvent* event) override {
    ++closes;
    event->ignore();
  }
};

constexpr Qt::WindowFlags kTitled =
    Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;

}  // namespace

using WindowFrameTest = AppTest;

// The frame shows the buttons the window's Qt flags ask for, and each does what it shows.
TEST_F(WindowFrameTest, OnlyTheButtonsTheFlagsAskForAndEachActs) {
  struct Case {
    const char* name;
    Qt::WindowFlags flags;
    bool close, minimize, zoom;
  };
  const Case cases[] = {
      {"titled", kTitled | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint,
       true, true, true},
      {"not zoomable", kTitled | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint, true, true, false},
      {"floating", Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint, true,
       false, false},
      {"modal", Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* content = new Content;
    WindowFrame frame(content, c.flags);
    frame.setWindowTitle(QStringLiteral("framed"));
    frame.setGeometry(QRect(QPoint(40, 40), QSize(200, 100).grownBy(WindowFrame::Margins())));
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    EXPECT_EQ(content->geometry(), QRect(QPoint(0, 0), frame.size()).marginsRemoved(WindowFrame::Margins()));
    EXPECT_EQ(!frame.ButtonRect(WindowFrame::kClose).isEmpty(), c.close);
    EXPECT_EQ(!frame.ButtonRect(WindowFrame::kMinimize).isEmpty(), c.minimize);
    EXPECT_EQ(!frame.ButtonRect(WindowFrame::kZoom).isEmpty(), c.zoom);

    // A double click on the title zooms only a window that has the button.
    QTest::mouseDClick(&frame, Qt::LeftButton, {}, QPoint(20, WindowFrame::Margins().top() / 2));
    EXPECT_EQ(frame.isMaximized(), c.zoom);
    if (c.zoom) {
      QTest::mouseClick(&frame, Qt::LeftButton, {}, frame.ButtonRect(WindowFrame::kZoom).center());
      EXPECT_FALSE(frame.isMaximized());
    }
    if (c.close) {
      QTest::mouseClick(&frame, Qt::LeftButton, {}, frame.ButtonRect(WindowFrame::kClose).center());
      EXPECT_EQ(content->closes, 1);  // the window decides; here it refuses
      EXPECT_TRUE(frame.isVisible());
    }
    if (c.minimize) {
      QTest::mouseClick(&frame, Qt::LeftButton, {}, frame.ButtonRect(WindowFrame::kMinimize).center());
      EXPECT_TRUE(frame.isMinimized());
    }
  }
}

// Asked to close by the compositor, the frame leaves it to the window's widget.
TEST_F(WindowFrameTest, ACloseRequestGoesToTheWindowsWidget) {
  auto* content = new Content;
  WindowFrame frame(content, kTitled | Qt::WindowCloseButtonHint);
  frame.show();
  EXPECT_FALSE(frame.close());
  EXPECT_EQ(content->closes, 1);
}
