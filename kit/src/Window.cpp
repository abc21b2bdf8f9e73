/*
 * Puts a looper with its own thread on top of a Qt window. The content widget is wrapped in a top
 * BView, to which child handling and Bounds are passed on, and it may sit inside a WindowFrame;
 * OnScreen() gives the outer widget that is shown, moved and titled. Sizes in the program's terms
 * mean the content alone, so the frame's margins are added or taken off on the way. Widget work
 * crosses to the Qt thread, while the looper is started and stopped on the caller's thread.
 */
#include "Window.h"

#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <functional>

#include "LooperData.h"
#include "QtConvert.h"
#include "QtThread.h"
#include "View.h"
#include "ViewData.h"
#include "WindowData.h"
#include "WindowFrame.h"
#include "WindowRegistry.h"
#include "WindowWidget.h"

namespace {

// CustomizeWindowHint turns off Qt's default decorations, so only the listed ones appear. The
// window flags matter just for the default types: there B_NOT_RESIZABLE removes the maximize
// button too.
Qt::WindowFlags QtFlags(window_type type, uint32 flags) {
  switch (type) {
    case B_MODAL_WINDOW:
      return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    case B_BORDERED_WINDOW:
      return Qt::Window | Qt::FramelessWindowHint;
    case B_FLOATING_WINDOW:
      return Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    default:
      break;
  }
  Qt::WindowFlags result =
      Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
  if (!(flags & B_NOT_CLOSABLE)) result |= Qt::WindowCloseButtonHint;
  if (!(flags & B_NOT_MINIMIZABLE)) result |= Qt::WindowMinimizeButtonHint;
  if (!(flags & (B_NOT_ZOOMABLE | B_NOT_RESIZABLE))) result |= Qt::WindowMaximizeButtonHint;
  return result;
}

// Without a frame of the kit's own the margins are zero, so the callers need no separate case.
QMargins FrameMargins(const BWindow::Data* data) {
  return data->frame ? WindowFrame::Margins() : QMargins();
}

// Where the content is: the window's frame in the program's terms.
QRect ContentGeometry(const BWindow::Data* data) {
  return data->OnScreen()->geometry().marginsRemoved(FrameMargins(data));
}

// The inverse of ContentGeometry: content 100 wide with margins of 4 on both sides makes an outer
// widget 108 wide.
void PlaceContent(BWindow::Data* data, const QRect& geometry) {
  data->OnScreen()->setGeometry(geometry.marginsAdded(FrameMargins(data)));
}

// A window that may not be resized keeps the size the program gives it.
void ApplySizeLimits(BWindow::Data* data, QSize size) {
  const QSize outer = size.grownBy(FrameMargins(data));
  // Each direction is fixed on its own, so a window may be locked in width and still grow in
  // height.
  const bool fixedWidth = data->flags & (B_NOT_RESIZABLE | B_NOT_H_RESIZABLE);
  const bool fixedHeight = data->flags & (B_NOT_RESIZABLE | B_NOT_V_RESIZABLE);
  if (fixedWidth) data->OnScreen()->setFixedWidth(outer.width());
  if (fixedHeight) data->OnScreen()->setFixedHeight(outer.height());
}

}  // namespace

BWindow::BWindow(BRect frame, const char* title, window_type type, uint32 flags, uint32 workspace)
    : BLooper(title), fWindowData(new Data) {
  Data* data = fWindowData;
  data->type = type;
  data->flags = flags;
  data->workspaces = workspace;
  kit::RunOnQtThread([&] { data->widget = new WindowWidget(this); });
  auto* topData = new BView::Data(data->widget);
  // This must be set before the BView constructor runs, which calls ApplyGeometry and would
  // otherwise place the window's widget like a child's.
  topData->isWindowTop = true;
  data->top =
      new BView(BRect(0, 0, frame.Width(), frame.Height()), nullptr, B_FOLLOW_ALL, B_WILL_DRAW, topData);
  // After the top view is made, which hides its widget: a frame shows that widget as its child.
  kit::RunOnQtThread([&] {
    // Views added later take their window from the top view, so it has to know the window before
    // any AddChild.
    topData->SetWindow(this);
    const Qt::WindowFlags qtFlags = QtFlags(type, flags);
    // With a frame, the frame is the real window and takes the flags; otherwise the content widget
    // is the window itself.
    if (WindowFrame::Wanted(qtFlags))
      data->frame = new WindowFrame(data->widget, qtFlags);
    else
      data->widget->setWindowFlags(qtFlags);
    QWidget* window = data->OnScreen();
    if (type == B_MODAL_WINDOW) window->setWindowModality(Qt::ApplicationModal);
    data->title = title ? title : "";
    window->setWindowTitle(kit::ToQString(title));
    const QRect geometry = kit::ToQRect(frame);
    PlaceContent(data, geometry);
    ApplySizeLimits(data, geometry.size());
  });
  // The looper gets a function that fetches a copy of the title on the Qt thread, since SetTitle
  // changes it there.
  fLooperData->title = [data] { return kit::CallOnQtThread([data] { return data->title; }); };
  // The window is registered last, once its widgets, title and geometry are in place.
  kit::AddWindow(this);
}

BWindow::~BWindow() {
  kit::RemoveWindow(this);
  Data* data = fWindowData;
  // No Draw may run on views that are going, and no event of the window's reach it.
  kit::RunOnQtThread([data] {
    static_cast<WindowWidget*>(data->widget)->ForgetWindow();
    data->OnScreen()->hide();
    // A std::function is used because the lambda has to call itself for each level of the tree.
    std::function<void(BView::Data*)> stopDrawing = [&](BView::Data* view) {
      view->drawing = false;
      for (BView* child : view->children) stopDrawing(child->ViewData());
    };
    stopDrawing(data->top->ViewData());
  });
  // This runs outside the Qt call, so the destructors of the program's views run on this thread;
  // ~BView crosses over by itself to delete the widgets.
  delete data->top;
  // The frame goes after the content widget, which is its child: deleted first, it would take the
  // widget along and ~BView would delete it a second time.
  if (data->frame) kit::RunOnQtThread([data] { delete data->frame; });
  if (data->flags & B_QUIT_ON_WINDOW_CLOSE) kit::AskApplicationToQuit();
  delete data;
}

// Once on the screen the window may be closed, and gone, before Show returns, so nothing of it is
// touched after that, but for the first Show starting its thread (which alone may dispose of it).
void BWindow::Show() {
  // Read before anything is shown, because the object may be gone by the time the Qt call returns.
  const bool first = !fLooperData->running;
  kit::RunOnQtThread([&] {
    // Only the call that brings the count to 0 shows the window: at 2, the first Show leaves 1 and
    // the second one acts.
    if (--fWindowData->hideCount == 0) {
      // Qt would give the first control the focus; a window gives it to no view the program did not
      // ask for.
      if (!fWindowData->widget->focusWidget()) fWindowData->widget->setFocus(Qt::OtherFocusReason);
      QWidget* widget = fWindowData->OnScreen();
      widget->show();
      widget->raise();
      widget->activateWindow();
    }
  });
  if (first) Run();
}

void BWindow::Hide() {
  kit::RunOnQtThread([&] {
    // Only the step from 0 to 1 hides the widget; deeper calls just add to the count.
    if (++fWindowData->hideCount == 1) fWindowData->OnScreen()->hide();
  });
}

bool BWindow::IsHidden() const {
  return kit::CallOnQtThread([&] { return fWindowData->hideCount > 0; });
}

void BWindow::Quit() {
  // The widget leaves the screen before the looper quits. hideCount is not changed, so IsHidden
  // does not reflect this.
  kit::RunOnQtThread([&] { fWindowData->OnScreen()->hide(); });
  BLooper::Quit();
}

bool BWindow::QuitRequested() { return true; }

void BWindow::MessageReceived(BMessage* message) { BLooper::MessageReceived(message); }

void BWindow::DispatchMessage(BMessage* message, BHandler* handler) {
  BLooper::DispatchMessage(message, handler);
}

void BWindow::AddChild(BView* child, BView* before) { fWindowData->top->AddChild(child, before); }

bool BWindow::RemoveChild(BView* child) { return fWindowData->top->RemoveChild(child); }

int32 BWindow::CountChildren() const { return fWindowData->top->CountChildren(); }

BView* BWindow::ChildAt(int32 index) const { return fWindowData->top->ChildAt(index); }

BView* BWindow::FindView(const char* name) const {
  // The search starts at the top view's children, so the kit's own top view is never returned.
  for (int32 i = 0; BView* child = ChildAt(i); ++i)
    if (BView* found = child->FindView(name)) return found;
  return nullptr;
}

BView* BWindow::CurrentFocus() const {
  return kit::CallOnQtThread([&]() -> BView* {
    // Show gives the focus to the content widget when no view asked for it, so finding the top
    // view means that no view has the focus.
    BView* view = BView::Data::ViewOf(fWindowData->widget->focusWidget());
    return view == fWindowData->top ? nullptr : view;
  });
}

// A modal window stays in front of the windows of its subset.
status_t BWindow::AddToSubset(BWindow* window) {
  if (!window || window == this) return B_BAD_VALUE;
  kit::RunOnQtThread([&] {
    auto& subset = fWindowData->subset;
    // A window is listed once, however often it is added. Other types than modal stop after this
    // and only keep the list.
    if (std::find(subset.begin(), subset.end(), window) == subset.end()) subset.push_back(window);
    if (fWindowData->type != B_MODAL_WINDOW) return;
    QWidget* own = fWindowData->OnScreen();
    QWidget* other = window->fWindowData->OnScreen();
    // windowHandle() is null until the native window exists, and winId() forces it into being.
    own->winId();
    other->winId();
    // A Qt window has a single transient parent, so the window passed last is the one this window
    // stays in front of.
    own->windowHandle()->setTransientParent(other->windowHandle());
  });
  return B_OK;
}

void BWindow::UpdateIfNeeded() {
  kit::RunOnQtThread([&] {
    // repaint() paints before it returns, where update() would only queue it.
    if (fWindowData->widget->isVisible()) fWindowData->widget->repaint();
  });
}

BRect BWindow::Frame() const {
  return kit::CallOnQtThread([&] { return kit::ToBRect(ContentGeometry(fWindowData)); });
}

BRect BWindow::Bounds() const { return fWindowData->top->Bounds(); }

void BWindow::MoveTo(BPoint where) { MoveTo(where.x, where.y); }

void BWindow::MoveTo(float x, float y) {
  kit::RunOnQtThread([&] {
    const QSize size = ContentGeometry(fWindowData).size();
    // Rounding goes to the nearest pixel, halves away from zero: 10.5 becomes 11 and -10.5 becomes
    // -11.
    PlaceContent(fWindowData, QRect(QPoint(std::lround(x), std::lround(y)), size));
  });
}

void BWindow::ResizeTo(float width, float height) {
  kit::RunOnQtThread([&] {
    // Edges are inclusive, so ResizeTo(99, 49) gives content of 100 by 50 pixels.
    const BRect bounds(0, 0, width, height);
    const QRect geometry(ContentGeometry(fWindowData).topLeft(), kit::ToQRect(bounds).size());
    // The limits change first; otherwise a window of fixed size would be held at its old size by
    // the next call.
    ApplySizeLimits(fWindowData, geometry.size());
    PlaceContent(fWindowData, geometry);
    // The top view is resized in the same call, so the children have followed and FrameResized has
    // run before this returns.
    fWindowData->top->ViewData()->SetFrame(bounds);
  });
}

const char* BWindow::Title() const {
  // The pointer refers to the window's own string and holds only until the next SetTitle or the
  // window's end.
  return kit::CallOnQtThread([&] { return fWindowData->title.c_str(); });
}

void BWindow::SetTitle(const char* title) {
  kit::RunOnQtThread([&] {
    fWindowData->title = title ? title : "";
    fWindowData->OnScreen()->setWindowTitle(kit::ToQString(title));
  });
}

// Type, flags and workspaces are set in the constructor and not changed by the methods here, so
// they are read without crossing to the Qt thread.
window_type BWindow::Type() const { return fWindowData->type; }

uint32 BWindow::Flags() const { return fWindowData->flags; }

uint32 BWindow::Workspaces() const { return fWindowData->workspaces; }
