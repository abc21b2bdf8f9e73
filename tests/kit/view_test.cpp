/*
 * Checks views and windows from the outside: geometry, resizing, painting, the view tree and
 * focus. The tests build a BWindow, add views to it, and compare what the kit reports with the Qt
 * widget beneath or with the pixels of a grab. The small view classes at the top draw known shapes
 * or text, so the expected colours can be worked out by hand. Rectangles have inclusive edges
 * here, so a BRect from 0 to 199 is 200 pixels wide, while Qt's sizes count the pixels. Where a
 * change may arrive later, the tests wait for it rather than read once.
 */
#include <QApplication>
#include <QImage>
#include <QWidget>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>

#include "AppDefs.h"
#include "Bitmap.h"
#include "KitTest.h"
#include "Message.h"

using kittest::AppTest;
using kittest::WaitFor;
using kittest::WidgetOf;

namespace {

QImage Grab(BWindow* window) { return WidgetOf(window)->grab().toImage(); }

QColor Colour(uchar r, uchar g, uchar b) { return QColor(r, g, b); }

// Draws one of each basic shape at places far enough apart that the test can probe the edges of
// each by itself. The view owns the bitmap because Draw needs it at every paint.
class PaintingView : public BView {
 public:
  PaintingView(BRect frame, std::unique_ptr<BBitmap> bitmap)
      : BView(frame, "painting", B_FOLLOW_ALL, B_WILL_DRAW), fBitmap(std::move(bitmap)) {}
  void Draw(BRect) override {
    SetHighColor(255, 0, 0);
    // Inclusive edges make this 10 by 10 pixels: columns and rows 10 to 19 are red, and 9 and 20
    // are not.
    FillRect(BRect(10, 10, 19, 19), B_SOLID_HIGH);
    SetHighColor(0, 0, 255);
    DrawString("Hello", BPoint(30, 40));
    DrawBitmap(fBitmap.get(), BPoint(100, 10));
    SetHighColor(0, 128, 0);
    StrokeRect(BRect(120, 10, 129, 19));
  }

 private:
  std::unique_ptr<BBitmap> fBitmap;
};

// Sets its drawing state on every paint, as the front-end's chart does, and counts its paints.
class CountingView : public BView {
 public:
  explicit CountingView(BRect frame) : BView(frame, "counting", B_FOLLOW_ALL, B_WILL_DRAW) {}
  void Draw(BRect) override {
    ++draws;
    // The high colour ends each paint as black and starts the next as red, so every paint really
    // changes it. If a colour setter asked for a repaint, the view would never come to rest.
    SetHighColor(255, 0, 0);
    SetLowColor(rgb_color{0, 0, 255, 255});
    FillRect(BRect(0, 0, 9, 9), B_SOLID_LOW);
    SetHighColor(0, 0, 0);
    DrawString("at rest", BPoint(10, 30));
  }
  std::atomic<int> draws{0};
};

// Text in black on a blue ground, drawn `times` over at one point, with the given low colour.
class RepeatedTextView : public BView {
 public:
  RepeatedTextView(BRect frame, int times, rgb_color low)
      : BView(frame, "text", B_FOLLOW_ALL, B_WILL_DRAW), fTimes(times), fLow(low) {}
  void Draw(BRect) override {
    SetHighColor(0, 0, 255);
    // The blue ground differs from both low colours the test uses, so a glyph edge blended with
    // what lies beneath it can be told from one blended with the low colour.
    FillRect(Bounds(), B_SOLID_HIGH);
    SetLowColor(fLow);
    SetHighColor(0, 0, 0);
    for (int i = 0; i < fTimes; ++i) DrawString("Graphics (wmg)", BPoint(10, 30));
  }

 private:
  int fTimes;
  rgb_color fLow;
};

struct ModeCase {
  const char* name;
  uint32 mode;
  BRect expected;  // after the window grew by 100 x 50
};

}  // namespace

using ViewTest = AppTest;

TEST_F(ViewTest, WindowFrameIsTheContentAreaWithInclusiveEdges) {
  // The width is 783 - 382 = 401 as the kit counts it, but 402 pixels for Qt, and the height is
  // 598 against 599. Bounds has the same size moved to the origin, and MoveTo keeps it: 10 + 401 =
  // 411 and 20 + 598 = 618.
  auto* window = new BWindow(BRect(382, 122, 783, 720), "main", B_TITLED_WINDOW, B_NOT_ZOOMABLE);
  EXPECT_EQ(window->Frame(), BRect(382, 122, 783, 720));
  EXPECT_EQ(window->Bounds(), BRect(0, 0, 401, 598));
  EXPECT_EQ(WidgetOf(window)->geometry(), QRect(382, 122, 402, 599));
  EXPECT_FALSE(WidgetOf(window)->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(WidgetOf(window)->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_STREQ(window->Title(), "main");
  EXPECT_EQ(window->Type(), B_TITLED_WINDOW);
  EXPECT_EQ(window->Flags(), static_cast<uint32>(B_NOT_ZOOMABLE));
  window->MoveTo(10, 20);
  EXPECT_EQ(window->Frame(), BRect(10, 20, 411, 618));
}

TEST_F(ViewTest, ViewsFollowTheirResizingModes) {
  auto* window = new BWindow(BRect(0, 0, 199, 99), "modes", B_TITLED_WINDOW, 0);
  const BRect start(10, 10, 49, 29);
  // The window grows by 100 across and 50 down. A view that follows the right and bottom moves by
  // all of it, from 10, 10 to 110, 60; one that follows opposite sides keeps its near edge and
  // stretches, so its right edge goes from 49 to 149; a centred one moves by half, to 60, 35.
  const ModeCase cases[] = {
      {"left top", B_FOLLOW_LEFT | B_FOLLOW_TOP, start},
      {"none", B_FOLLOW_NONE, start},
      {"right bottom", B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM, BRect(110, 60, 149, 79)},
      {"all", B_FOLLOW_ALL, BRect(10, 10, 149, 79)},
      {"left right, top", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, BRect(10, 10, 149, 29)},
      {"left, top bottom", B_FOLLOW_LEFT | B_FOLLOW_TOP_BOTTOM, BRect(10, 10, 49, 79)},
      {"centre", B_FOLLOW_H_CENTER | B_FOLLOW_V_CENTER, BRect(60, 35, 99, 54)},
  };
  std::vector<BView*> views;
  for (const ModeCase& c : cases) {
    views.push_back(new BView(start, c.name, c.mode, B_WILL_DRAW));
    window->AddChild(views.back());
  }
  // A child of a view that follows all sides follows that view's edges in turn.
  BView* inner = new BView(BRect(0, 0, 9, 9), "inner", B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM, B_WILL_DRAW);
  // Index 3 is the view that follows all sides. It grows by the same 100 and 50, so this child's
  // corner goes from 0, 0 to 100, 50 in its parent's coordinates. Reordering the cases would break
  // this.
  views[3]->AddChild(inner);

  window->ResizeTo(299, 149);
  EXPECT_EQ(window->Bounds(), BRect(0, 0, 299, 149));
  for (size_t i = 0; i < views.size(); ++i) {
    EXPECT_EQ(views[i]->Frame(), cases[i].expected) << cases[i].name;
    const BRect& e = cases[i].expected;
    // QRect takes a width and height in pixels, hence one more than the BRect's differences.
    EXPECT_EQ(WidgetOf(views[i])->geometry(), QRect(e.left, e.top, e.Width() + 1, e.Height() + 1))
        << cases[i].name;
  }
  EXPECT_EQ(inner->Frame(), BRect(100, 50, 109, 59));

  // Resized from outside, as by the user.
  window->Show();
  // This is the first size again, 200 by 100 pixels, so every view must return to the frame it
  // started with. Growing and shrinking must therefore cancel out without drift.
  WidgetOf(window)->resize(200, 100);
  ASSERT_TRUE(WaitFor([&] { return window->Bounds() == BRect(0, 0, 199, 99); }));
  for (size_t i = 0; i < views.size(); ++i) EXPECT_EQ(views[i]->Frame(), start) << cases[i].name;
  EXPECT_EQ(inner->Frame(), BRect(0, 0, 9, 9));
}

// The background is 633 rows high in a window of 599, and the black view inside it spans rows 590
// to 615. The grab must end at row 598, and that last row must still show both views: black at x
// 50, inside 8 to 83, and the panel colour at x 200.
TEST_F(ViewTest, AViewLargerThanItsWindowIsClipped) {
  auto* window = new BWindow(BRect(0, 0, 401, 598), "main", B_TITLED_WINDOW, 0);
  auto* background = new BView(BRect(0, 0, 401, 632), "aView", B_FOLLOW_ALL, B_WILL_DRAW);
  background->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
  window->AddChild(background);
  auto* below = new BView(BRect(8, 590, 83, 615), "Button2", B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW);
  below->SetViewColor(0, 0, 0);
  background->AddChild(below);
  window->Show();
  EXPECT_EQ(background->Frame(), BRect(0, 0, 401, 632));
  const QImage image = Grab(window);
  EXPECT_EQ(image.size(), QSize(402, 599));
  EXPECT_EQ(image.pixelColor(200, 598), Colour(216, 216, 216));
  EXPECT_EQ(image.pixelColor(50, 598), Colour(0, 0, 0));
}

TEST_F(ViewTest, DrawPaintsWhereTheCallsSay) {
  auto bitmap = std::make_unique<BBitmap>(BRect(0, 0, 3, 3), B_RGB32);
  for (int y = 0; y < 4; ++y) {
    // Rows are found through BytesPerRow, in bytes, because a row may be longer than its pixels
    // need. The cast to 32-bit pixels comes after that sum; casting first would multiply the
    // offset by four.
    auto* row = reinterpret_cast<uint32*>(static_cast<uint8*>(bitmap->Bits()) + y * bitmap->BytesPerRow());
    for (int x = 0; x < 4; ++x) row[x] = 0xff00ff00;  // opaque green
  }
  auto* window = new BWindow(BRect(0, 0, 199, 99), "draw", B_TITLED_WINDOW, 0);
  auto* view = new PaintingView(window->Bounds(), std::move(bitmap));
  window->AddChild(view);
  window->Show();
  const QImage image = Grab(window);
  const QColor white = Colour(255, 255, 255);  // a view's colour unless set

  // Each shape is probed at its first and last pixel and then just outside, which catches an edge
  // that is off by one in either direction.
  EXPECT_EQ(image.pixelColor(10, 10), Colour(255, 0, 0));
  EXPECT_EQ(image.pixelColor(19, 19), Colour(255, 0, 0));
  EXPECT_EQ(image.pixelColor(9, 10), white);
  EXPECT_EQ(image.pixelColor(20, 19), white);
  EXPECT_EQ(image.pixelColor(19, 20), white);

  EXPECT_EQ(image.pixelColor(100, 10), Colour(0, 255, 0));
  EXPECT_EQ(image.pixelColor(103, 13), Colour(0, 255, 0));
  EXPECT_EQ(image.pixelColor(104, 13), white);
  EXPECT_EQ(image.pixelColor(103, 14), white);

  EXPECT_EQ(image.pixelColor(120, 10), Colour(0, 128, 0));
  EXPECT_EQ(image.pixelColor(129, 19), Colour(0, 128, 0));
  // The middle stays white because the rectangle is stroked, not filled.
  EXPECT_EQ(image.pixelColor(124, 14), white);
  EXPECT_EQ(image.pixelColor(130, 19), white);

  // The text stands on its baseline: ink above y 40 from x 30 on, none below it nor left of 30.
  int inkAbove = 0, inkBelow = 0, inkLeft = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) {
      const QColor c = image.pixelColor(x, y);
      // Keeps the pixels that are mostly blue. White fails on its red, and the red square has no
      // blue, so only the text is counted. Row 41 is counted neither as above nor as below, which
      // leaves one row of slack at the baseline.
      if (c.blue() < 128 || c.red() > 128) continue;
      if (x < 30)
        ++inkLeft;
      else if (y <= 40)
        ++inkAbove;
      else if (y > 41)
        ++inkBelow;
    }
  EXPECT_GT(inkAbove, 20);
  EXPECT_EQ(inkBelow, 0);
  EXPECT_EQ(inkLeft, 0);
  EXPECT_GT(view->StringWidth("Hello"), 10);
  EXPECT_LT(view->StringWidth("Hello"), 70);
}

// As in the platform's copy mode: the glyphs' edges are blended with the low colour, not with what is
// under them, so drawing the same text again at the same point changes nothing.
TEST_F(ViewTest, TextIsBlendedWithTheLowColourAndDrawnAgainLooksAsDrawnOnce) {
  auto drawn = [](int times, rgb_color low) {
    auto* window = new BWindow(BRect(0, 0, 199, 49), "text", B_TITLED_WINDOW, 0);
    window->AddChild(new RepeatedTextView(window->Bounds(), times, low));
    window->Show();
    const QImage image = Grab(window);
    // The image outlives the window, so each call can send its window away before the next one
    // opens.
    window->PostMessage(B_QUIT_REQUESTED);
    return image;
  };
  // The pixels the text changed, and how many of them lie off the line from `low` to black.
  struct Ink {
    int pixels = 0, edges = 0, astray = 0;
  };
  auto ink = [](const QImage& image, QColor low) {
    Ink found;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        // Pure blue is the untouched ground. Text pixels run from the low colour to black, and
        // neither white nor red can give this blue on the way.
        if (c == QColor(0, 0, 255)) continue;
        ++found.pixels;
        if (c != QColor(0, 0, 0)) ++found.edges;
        // c = low * t for some t in [0, 1], in every channel alike.
        const double t = c.redF() + c.greenF() + c.blueF();
        // If c is low scaled by some factor, the ratio of the two sums is that factor, and scaling
        // low by it gives c back. For white and a half-covered edge of 0.5 in each channel, 1.5 /
        // 3 = 0.5 and the differences are 0. An edge mixed with the blue ground, 0, 0, 0.5, gives
        // 0.17 per channel instead and is astray. A black low colour would divide by zero.
        const double lowSum = low.redF() + low.greenF() + low.blueF();
        for (double channel : {c.redF() - low.redF() * t / lowSum, c.greenF() - low.greenF() * t / lowSum,
                               c.blueF() - low.blueF() * t / lowSum})
          if (std::abs(channel) > 0.01) {
            ++found.astray;
            // A pixel counts as astray once, however many channels are off.
            break;
          }
      }
    return found;
  };
  const rgb_color white{255, 255, 255, 255}, red{255, 0, 0, 255};
  const QImage once = drawn(1, white);
  EXPECT_TRUE(drawn(4, white) == once) << "the text looks different drawn four times";
  // Red is tried as well as white because it has no blue of its own, so any blue in an edge must
  // have come from the ground.
  for (const auto& [low, image] : {std::pair{white, once}, std::pair{red, drawn(1, red)}}) {
    const Ink found = ink(image, QColor(low.red, low.green, low.blue));
    EXPECT_GT(found.pixels, 50) << QColor(low.red, low.green, low.blue).name().toStdString();
    EXPECT_GT(found.edges, 0) << "no anti-aliased edge to look at";
    EXPECT_EQ(found.astray, 0) << "edge pixels show the blue under the text";
  }
}

TEST_F(ViewTest, AViewWhoseDrawSetsColoursIsIdleAtRest) {
  auto* window = new BWindow(BRect(0, 0, 199, 99), "rest", B_TITLED_WINDOW, 0);
  auto* view = new CountingView(window->Bounds());
  window->AddChild(view);
  window->Show();
  ASSERT_TRUE(WaitFor([&] { return view->draws > 0; }));
  QTest::qWait(500);
  // A few paints are allowed for showing the window. A view that scheduled its own next paint
  // would go far past 3 in half a second.
  EXPECT_LE(view->draws, 3) << "each paint scheduled the next";

  struct Change {
    const char* name;
    std::function<void()> make;
    bool repaints;
  };
  // The cases run in order on one view. Setting the view colour it already has must cause no
  // paint, while a different one must.
  const Change changes[] = {
      {"high colour", [&] { view->SetHighColor(1, 2, 3); }, false},
      {"low colour",
       [&] {
         view->SetLowColor(rgb_color{4, 5, 6, 255});
       },
       false},
      {"the same view colour", [&] { view->SetViewColor(view->ViewColor()); }, false},
      {"a new view colour", [&] { view->SetViewColor(7, 8, 9); }, true},
  };
  for (const Change& change : changes) {
    const int before = view->draws;
    change.make();
    if (change.repaints) {
      EXPECT_TRUE(WaitFor([&] { return view->draws > before; })) << change.name;
    } else {
      // The absence of a paint cannot be waited for, so a late one gets 200 ms to turn up before
      // the counts are compared.
      QTest::qWait(200);
      EXPECT_EQ(view->draws, before) << change.name;
    }
  }
}

TEST_F(ViewTest, ViewTreeNamesAndFocus) {
  auto* window = new BWindow(BRect(0, 0, 199, 99), "tree", B_TITLED_WINDOW, 0);
  auto* top = new BView(BRect(0, 0, 199, 99), "aView", B_FOLLOW_ALL, B_WILL_DRAW);
  auto* first = new BView(BRect(0, 0, 9, 9), "first", B_FOLLOW_NONE, B_WILL_DRAW);
  auto* second = new BView(BRect(0, 0, 9, 9), "second", B_FOLLOW_NONE, B_WILL_DRAW);
  auto* before = new BView(BRect(0, 0, 9, 9), "before", B_FOLLOW_NONE, B_WILL_DRAW);
  window->AddChild(top);
  top->AddChild(first);
  top->AddChild(second);
  // The second argument names the sibling to insert in front of, so the order becomes first,
  // before, second.
  top->AddChild(before, second);
  EXPECT_EQ(top->CountChildren(), 3);
  EXPECT_EQ(top->ChildAt(0), first);
  EXPECT_EQ(top->ChildAt(1), before);
  EXPECT_EQ(top->ChildAt(2), second);
  EXPECT_EQ(top->ChildAt(3), nullptr);
  EXPECT_EQ(window->CountChildren(), 1);
  // The topmost view has no parent view, as the window is not one; it is reached through Window()
  // instead.
  EXPECT_EQ(top->Parent(), nullptr);
  EXPECT_EQ(second->Parent(), top);
  EXPECT_EQ(second->Window(), window);
  EXPECT_EQ(second->Looper(), window);
  EXPECT_EQ(window->FindView("second"), second);
  EXPECT_EQ(window->FindView("nothing"), nullptr);
  EXPECT_EQ(top->ResizingMode(), static_cast<uint32>(B_FOLLOW_ALL));
  EXPECT_EQ(top->Flags(), static_cast<uint32>(B_WILL_DRAW));

  second->MakeFocus();  // before the window is shown, as a constructor does
  EXPECT_TRUE(second->IsFocus());
  window->Show();
  EXPECT_TRUE(WaitFor([&] { return QApplication::focusWidget() == WidgetOf(second); }));
  EXPECT_TRUE(second->IsFocus());
  EXPECT_EQ(window->CurrentFocus(), second);
  first->MakeFocus();
  EXPECT_FALSE(second->IsFocus());
  EXPECT_EQ(window->CurrentFocus(), first);

  // The second removal fails because the view is no longer a child. Once removed it belongs to the
  // caller, which is why the test deletes it at the end.
  EXPECT_TRUE(top->RemoveChild(before));
  EXPECT_FALSE(top->RemoveChild(before));
  EXPECT_EQ(before->Window(), nullptr);
  EXPECT_EQ(top->CountChildren(), 2);
  delete before;
}

TEST_F(ViewTest, AWindowBuiltAndShownFromAnotherWindowsThread) {
  enum : uint32 { kOpen = 1001 };
  class Opener : public BWindow {
   public:
    Opener() : BWindow(BRect(0, 0, 99, 99), "opener", B_TITLED_WINDOW, 0) {}
    void MessageReceived(BMessage* message) override {
      if (message->what == kOpen) {
        auto* made = new BWindow(BRect(200, 100, 500, 400), "About...", B_MODAL_WINDOW, B_NOT_RESIZABLE);
        auto* view = new BView(BRect(0, 0, 300, 300), "aView", B_FOLLOW_ALL, B_WILL_DRAW);
        view->SetViewColor(0, 0, 200);
        made->AddChild(view);
        made->AddToSubset(this);
        made->Show();
        // Stored only after Show(), so the test's thread, which waits for a non-null pointer,
        // finds a window that is fully built and shown.
        opened = made;
      }
      BWindow::MessageReceived(message);
    }
    std::atomic<BWindow*> opened{nullptr};
  };
  auto* opener = new Opener;
  opener->Show();
  opener->PostMessage(kOpen);
  ASSERT_TRUE(WaitFor([&] { return opener->opened.load() != nullptr; }));
  BWindow* made = opener->opened;
  EXPECT_FALSE(made->IsHidden());
  EXPECT_EQ(made->Frame(), BRect(200, 100, 500, 400));
  EXPECT_EQ(Grab(made).pixelColor(150, 150), Colour(0, 0, 200));
}
