/*
 * Keeps a tree of views in step with a tree of Qt widgets. Each BView holds a Data that pairs it
 * with one widget, and changes to parent, frame, visibility or colour are written to Data first
 * and then applied to the widget. Public calls may come from window threads, so they cross to the
 * Qt thread to touch Data; AttachedToWindow runs on the caller's thread, FrameResized on the Qt
 * thread. Resizing travels down the tree through SetFrame, and the drawing calls work only while
 * Data holds a painter. A view owns its children and its widget and deletes both.
 */
#include "View.h"

#include <QFontMetricsF>
#include <QImage>
#include <QtMath>
#include <QPainter>
#include <QPalette>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <cstring>

#include "Bitmap.h"
#include "BitmapData.h"
#include "QtConvert.h"
#include "QtThread.h"
#include "ViewData.h"
#include "ViewWidget.h"
#include "Window.h"

namespace {

// The constructor stores the Data pointer on the widget under this key, and ViewOf reads it back,
// so both must use the same name.
constexpr const char* kViewProperty = "kit.viewData";

// How far an edge moves when the parent grows by `delta`: 1 follows the left or top edge, 2 the right
// or bottom edge, 3 the centre.
float EdgeShift(uint32 code, float delta) {
  // Child frames are in the parent's coordinates, so an edge tied to the left or top needs no
  // shift; a code of 0 or an unknown one also stays put.
  switch (code) {
    case 2:
      return delta;
    case 3:
      return delta / 2;
    default:
      return 0;
  }
}

// The mode packs one code per edge, four bits each: left in bits 12-15, top in 8-11, right in 4-7,
// bottom in 0-3. With dw 10, a frame from 5 to 20 with left code 1 and right code 2 becomes 5 to
// 30 and stretches; with code 3 on both edges it becomes 10 to 25 and keeps its width.
BRect Follow(BRect frame, uint32 mode, float dw, float dh) {
  frame.left += EdgeShift((mode >> 12) & 0xf, dw);
  frame.right += EdgeShift((mode >> 4) & 0xf, dw);
  frame.top += EdgeShift((mode >> 8) & 0xf, dh);
  frame.bottom += EdgeShift(mode & 0xf, dh);
  return frame;
}

bool IsSolid(const pattern& p, uint8 byte) {
  return std::all_of(std::begin(p.data), std::end(p.data), [byte](uint8 b) { return b == byte; });
}

// Set bits of a pattern take the high colour, clear bits the low colour; bit 7 is the leftmost pixel.
QBrush PatternBrush(const pattern& p, rgb_color high, rgb_color low) {
  // The two solid patterns become plain colour brushes, which spares building a tile for the
  // commonest fills.
  if (IsSolid(p, 0xff)) return QBrush(kit::ToQColor(high));
  if (IsSolid(p, 0x00)) return QBrush(kit::ToQColor(low));
  QImage tile(8, 8, QImage::Format_ARGB32);
  // Each byte is one row, read from the high bit down: in a row of 0xA0, pixels 0 and 2 are high
  // and the other six low.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      tile.setPixelColor(x, y, kit::ToQColor((p.data[y] & (0x80 >> x)) ? high : low));
  return QBrush(tile);
}

// The platform's copy mode: each pixel the glyphs touch becomes the high colour blended with the low
// colour by its coverage, whatever it held before, so text drawn again at one point looks as drawn
// once. Pixels the glyphs do not touch keep what they had.
void DrawStringOverLowColor(QPainter* painter, const QString& text, QPointF baseline, const QColor& high,
                            const QColor& low) {
  // The bounds are relative to the baseline origin, so they are moved to the real baseline,
  // rounded out to whole units and widened by one on each side for antialiased edges that spill
  // over.
  const QRect area =
      QFontMetricsF(painter->font()).boundingRect(text).translated(baseline).toAlignedRect().adjusted(-1, -1, 1, 1);
  if (area.isEmpty()) return;
  // The images are made in device pixels so text stays sharp on scaled screens: an area 11 wide at
  // ratio 1.5 needs 16.5 pixels and gets 17.
  const qreal ratio = painter->device()->devicePixelRatioF();
  const QSize pixels(qCeil(area.width() * ratio), qCeil(area.height() * ratio));
  // The same text is drawn twice: on a transparent image, whose alpha tells which pixels the
  // glyphs touch, and on an opaque low-colour image, which holds the finished blend for those
  // pixels.
  QImage coverage(pixels, QImage::Format_ARGB32_Premultiplied);
  coverage.fill(Qt::transparent);
  QImage ink(pixels, QImage::Format_RGB32);
  ink.fill(low);
  for (QImage* image : {&coverage, &ink}) {
    // The ratio must be set before the painter is made, so that the font and the positions below
    // are taken in logical units, as on the target.
    image->setDevicePixelRatio(ratio);
    QPainter textPainter(image);
    textPainter.setRenderHints(painter->renderHints());
    textPainter.setFont(painter->font());
    textPainter.setPen(high);
    // The image's origin stands for the area's top left corner, so the baseline is shifted by that
    // much.
    textPainter.drawText(baseline - QPointF(area.topLeft()), text);
  }
  QImage drawn(pixels, QImage::Format_ARGB32_Premultiplied);
  drawn.setDevicePixelRatio(ratio);
  for (int y = 0; y < pixels.height(); ++y) {
    const auto* touched = reinterpret_cast<const QRgb*>(coverage.constScanLine(y));
    const auto* inked = reinterpret_cast<const QRgb*>(ink.constScanLine(y));
    auto* out = reinterpret_cast<QRgb*>(drawn.scanLine(y));
    // A touched pixel takes the blended colour at full opacity and so replaces what was there; an
    // untouched one stays fully transparent, and drawImage leaves the target alone at that point.
    for (int x = 0; x < pixels.width(); ++x) out[x] = qAlpha(touched[x]) ? (inked[x] | 0xff000000u) : 0u;
  }
  painter->drawImage(area.topLeft(), drawn);
}

// A parent hears of the window before its children do. The loop ends at the null that ChildAt
// returns past the last child.
void NotifyAttached(BView* view) {
  view->AttachedToWindow();
  for (int32 i = 0; BView* child = view->ChildAt(i); ++i) NotifyAttached(child);
}

}  // namespace

const pattern B_SOLID_HIGH = {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}};
const pattern B_SOLID_LOW = {{0, 0, 0, 0, 0, 0, 0, 0}};

// ---- BView::Data

BView::Data::Data(QWidget* w) : widget(w), childHost(w) {}

BView::Data::~Data() = default;

// Only the widget is built on the Qt thread; the Data around it is made on the calling thread. The
// BView constructor takes the result over, and ~BView deletes it.
BView::Data* BView::Data::Make(const std::function<QWidget*()>& makeWidget) {
  return new Data(kit::CallOnQtThread(makeWidget));
}

BView* BView::Data::ViewOf(const QWidget* w) {
  // The climb starts at the widget itself, so a field inside a composite control leads to that
  // control's view. A null widget gives null, which callers passing a focusWidget() result rely
  // on.
  for (; w; w = w->parentWidget()) {
    const QVariant data = w->property(kViewProperty);
    if (data.isValid()) return static_cast<Data*>(data.value<void*>())->view;
  }
  return nullptr;
}

bool BView::Data::DrawnByKit() const { return dynamic_cast<ViewWidget*>(widget) != nullptr; }

void BView::Data::ApplyColors() {
  if (DrawnByKit()) {
    widget->update();
    return;
  }
  // Starting from the widget's current palette keeps its other colour roles; only the background
  // changes.
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, kit::ToQColor(viewColor));
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

void BView::Data::SetFrame(BRect newFrame) {
  // Both differences must be taken before the old frame is overwritten on the next lines.
  const float dw = newFrame.Width() - frame.Width();
  const float dh = newFrame.Height() - frame.Height();
  frame = newFrame;
  ApplyGeometry();
  // A pure move ends here: the children's frames are relative to this view and Qt moves their
  // widgets along, so nothing below changes and FrameResized is not called.
  if (dw == 0 && dh == 0) return;
  for (BView* child : children) {
    Data* c = child->fViewData;
    // This recurses through the whole subtree, so a child's FrameResized comes before its
    // parent's.
    c->SetFrame(Follow(c->frame, c->resizingMode, dw, dh));
  }
  if (flags & B_FRAME_EVENTS) view->FrameResized(frame.Width(), frame.Height());
}

void BView::Data::ApplyGeometry() {
  // The top view's widget is the window's content, which the window code places; its frame here is
  // only a record.
  if (!isWindowTop) widget->setGeometry(kit::ToQRect(frame));
}

void BView::Data::ApplyVisibility() {
  if (isWindowTop) return;
  // A view without a parent stays hidden, since Qt would show a parentless widget as a window of
  // its own.
  widget->setVisible(parent && !HiddenHere());
}

void BView::Data::AttachTo(BView* newParent, BView* before) {
  Data* p = newParent->fViewData;
  // When `before` is null or not among the children, find gives the end and the view is appended.
  auto at = std::find(p->children.begin(), p->children.end(), before);
  p->children.insert(at, view);
  parent = newParent;
  // setParent hides the widget and moves it to the new parent's origin, so geometry and visibility
  // are applied again afterwards. stackUnder works only between siblings and must also come later.
  widget->setParent(p->childHost);
  ApplyGeometry();
  if (before) widget->stackUnder(before->fViewData->widget);
  ApplyVisibility();
  SetWindow(p->window);
}

void BView::Data::Detach() {
  // ~BView calls this for any view, attached or not, so having no parent is a normal case.
  if (!parent) return;
  auto& siblings = parent->fViewData->children;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), view), siblings.end());
  parent = nullptr;
  // The widget is hidden before it loses its parent, so that it cannot turn up as a separate
  // window.
  widget->hide();
  widget->setParent(nullptr);
  SetWindow(nullptr);
}

// The whole subtree gets the same window and looper; null on detaching clears both.
void BView::Data::SetWindow(BWindow* newWindow) {
  window = newWindow;
  view->SetLooper(newWindow);
  for (BView* child : children) child->fViewData->SetWindow(newWindow);
}

// ---- BView

BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags, Data::Make([] { return new ViewWidget; })) {}

// Both ways of making a view end here, with the kit's own widget or a control's. The back pointer
// and frame are filled in first because ViewOf and ApplyGeometry use them.
BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags, Data* data)
    : BHandler(name), fViewData(data) {
  data->view = this;
  data->frame = frame;
  data->resizingMode = resizingMode;
  data->flags = flags;
  kit::RunOnQtThread([data] {
    data->widget->setProperty(kViewProperty, QVariant::fromValue(static_cast<void*>(data)));
    if (auto* own = dynamic_cast<ViewWidget*>(data->widget)) own->SetViewData(data);
    // An explicit hide keeps Qt from showing the widget along with its parent; ApplyVisibility
    // decides that once the view is attached.
    data->widget->hide();
    data->ApplyGeometry();
  });
}

BView::~BView() {
  Data* data = fViewData;
  // The last child is fetched afresh each time, because deleting it makes it detach itself and
  // shrink the list, which ends the loop. The delete itself runs on the calling thread, so the
  // child's destructor does too.
  while (BView* child = kit::CallOnQtThread(
             [data]() -> BView* { return data->children.empty() ? nullptr : data->children.back(); }))
    delete child;
  // The children must be gone by now: Qt deletes child widgets with their parent, which would
  // leave their Data pointing at freed widgets.
  kit::RunOnQtThread([data] {
    data->Detach();
    delete data->widget;
  });
  delete data;
}

void BView::Draw(BRect) {}
void BView::AttachedToWindow() {}
void BView::FrameResized(float, float) {}

void BView::AddChild(BView* child, BView* before) {
  if (!child || child == this) return;
  // A child that already has a parent is refused and must be removed first. A `before` belonging
  // to another view is dropped, so the child goes last.
  const bool attached = kit::CallOnQtThread([&] {
    if (child->fViewData->parent) return false;
    if (before && before->fViewData->parent != this) before = nullptr;
    child->fViewData->AttachTo(this, before);
    return true;
  });
  // The hooks run after the Qt call has returned, on the caller's thread, and only when this view
  // is already in a window.
  if (attached && Window()) NotifyAttached(child);
}

bool BView::RemoveChild(BView* child) {
  if (!child) return false;
  // The child is only detached, not deleted: the caller owns it from here on.
  return kit::CallOnQtThread([&] {
    if (child->fViewData->parent != this) return false;
    child->fViewData->Detach();
    return true;
  });
}

int32 BView::CountChildren() const {
  return kit::CallOnQtThread([&] { return static_cast<int32>(fViewData->children.size()); });
}

BView* BView::ChildAt(int32 index) const {
  return kit::CallOnQtThread([&]() -> BView* {
    const auto& children = fViewData->children;
    // Null for an index out of range is the stop signal for the loops that walk the children.
    if (index < 0 || index >= static_cast<int32>(children.size())) return nullptr;
    return children[index];
  });
}

BView* BView::Parent() const {
  // A view added to the window itself has no parent: the window's top view is the kit's own.
  return kit::CallOnQtThread([&]() -> BView* {
    BView* parent = fViewData->parent;
    return parent && parent->ViewData()->isWindowTop ? nullptr : parent;
  });
}

BWindow* BView::Window() const {
  return kit::CallOnQtThread([&] { return fViewData->window; });
}

BView* BView::FindView(const char* name) const {
  if (!name) return nullptr;
  // The view checks itself first and then goes depth first, so the nearest match on the earliest
  // branch wins. Views without a name are passed over but still searched below.
  if (Name() && std::strcmp(Name(), name) == 0) return const_cast<BView*>(this);
  for (int32 i = 0; BView* child = ChildAt(i); ++i)
    if (BView* found = child->FindView(name)) return found;
  return nullptr;
}

BRect BView::Frame() const {
  return kit::CallOnQtThread([&] { return fViewData->frame; });
}

BRect BView::Bounds() const {
  const BRect frame = Frame();
  return BRect(0, 0, frame.Width(), frame.Height());
}

void BView::MoveTo(BPoint where) { MoveTo(where.x, where.y); }

void BView::MoveTo(float x, float y) {
  kit::RunOnQtThread([&] {
    BRect frame = fViewData->frame;
    frame.OffsetTo(x, y);
    fViewData->SetFrame(frame);
  });
}

void BView::ResizeTo(float width, float height) {
  kit::RunOnQtThread([&] {
    const BRect frame = fViewData->frame;
    // Width and height are distances between inclusive edges: ResizeTo(9, 9) at 0,0 gives the
    // frame 0,0,9,9, which is ten pixels each way.
    fViewData->SetFrame(BRect(frame.left, frame.top, frame.left + width, frame.top + height));
  });
}

uint32 BView::ResizingMode() const {
  return kit::CallOnQtThread([&] { return fViewData->resizingMode; });
}

uint32 BView::Flags() const {
  return kit::CallOnQtThread([&] { return fViewData->flags; });
}

// On the kit's own widget the view colour is painted behind Draw: a new one repaints, the same one
// does not. The high and low colours are state for Draw's own calls and repaint nothing, or a Draw
// that sets them would schedule the next paint for ever. A widget the kit does not draw takes every
// colour into its palette at once (a text view's ink is its high colour).
void BView::SetViewColor(rgb_color color) {
  kit::RunOnQtThread([&] {
    const bool same = fViewData->viewColor == color;
    fViewData->viewColor = color;
    if (!same || !fViewData->DrawnByKit()) fViewData->ApplyColors();
  });
}

void BView::SetViewColor(uchar r, uchar g, uchar b, uchar a) { SetViewColor(rgb_color{r, g, b, a}); }

rgb_color BView::ViewColor() const {
  return kit::CallOnQtThread([&] { return fViewData->viewColor; });
}

void BView::SetHighColor(rgb_color color) {
  kit::RunOnQtThread([&] {
    fViewData->highColor = color;
    if (!fViewData->DrawnByKit()) fViewData->ApplyColors();
  });
}

void BView::SetHighColor(uchar r, uchar g, uchar b, uchar a) { SetHighColor(rgb_color{r, g, b, a}); }

rgb_color BView::HighColor() const {
  return kit::CallOnQtThread([&] { return fViewData->highColor; });
}

void BView::SetLowColor(rgb_color color) {
  kit::RunOnQtThread([&] {
    fViewData->lowColor = color;
    if (!fViewData->DrawnByKit()) fViewData->ApplyColors();
  });
}

rgb_color BView::LowColor() const {
  return kit::CallOnQtThread([&] { return fViewData->lowColor; });
}

// Drawing happens in Draw, which the kit calls on the Qt thread with a painter in place; anywhere else
// these calls draw nothing.
void BView::FillRect(BRect rect, pattern p) {
  if (!kit::IsQtThread() || !fViewData->painter) return;
  fViewData->painter->fillRect(kit::ToQRectF(rect),
                               PatternBrush(p, fViewData->highColor, fViewData->lowColor));
}

void BView::StrokeRect(BRect rect, pattern p) {
  if (!kit::IsQtThread() || !fViewData->painter) return;
  QPainter* painter = fViewData->painter;
  // Saving and restoring keeps the pen and brush set here from leaking into the Draw code's later
  // calls.
  painter->save();
  painter->setPen(QPen(PatternBrush(p, fViewData->highColor, fViewData->lowColor), 1));
  painter->setBrush(Qt::NoBrush);
  painter->drawRect(QRectF(rect.left, rect.top, rect.Width(), rect.Height()));
  painter->restore();
}

void BView::DrawString(const char* text, BPoint where) {
  if (!text || !kit::IsQtThread() || !fViewData->painter) return;
  DrawStringOverLowColor(fViewData->painter, kit::ToQString(text), QPointF(where.x, where.y),
                         kit::ToQColor(fViewData->highColor), kit::ToQColor(fViewData->lowColor));
}

void BView::DrawBitmap(const BBitmap* bitmap, BPoint where) {
  if (!bitmap || !kit::IsQtThread() || !fViewData->painter) return;
  fViewData->painter->drawImage(QPointF(where.x, where.y), bitmap->BitmapData()->image);
}

float BView::StringWidth(const char* text) const {
  if (!text) return 0;
  return kit::CallOnQtThread([&] {
    // The widget's font is used, not the painter's, so text can be measured outside Draw as well.
    return static_cast<float>(
        QFontMetricsF(fViewData->widget->font()).horizontalAdvance(kit::ToQString(text)));
  });
}

void BView::Invalidate() {
  // update() only queues a paint, so several calls before the next one are merged.
  kit::RunOnQtThread([&] { fViewData->widget->update(); });
}

void BView::Invalidate(BRect rect) {
  kit::RunOnQtThread([&] { fViewData->widget->update(kit::ToQRect(rect)); });
}

void BView::Show() {
  kit::RunOnQtThread([&] {
    --fViewData->hideCount;
    fViewData->ApplyVisibility();
  });
}

void BView::Hide() {
  kit::RunOnQtThread([&] {
    // Hides nest: after two calls the count is 2, and the view comes back only at the second Show.
    ++fViewData->hideCount;
    fViewData->ApplyVisibility();
  });
}

bool BView::IsHidden() const {
  return kit::CallOnQtThread([&] {
    const Data* data = fViewData;
    // A view counts as hidden when it, any ancestor or its window is. The walk ends at the
    // window's top view, or at a root that is in no window.
    for (; data; data = data->parent ? data->parent->fViewData : nullptr) {
      if (data->HiddenHere()) return true;
      if (data->isWindowTop) return data->window->IsHidden();
    }
    return false;
  });
}

void BView::MakeFocus(bool focus) {
  kit::RunOnQtThread([&] {
    if (focus)
      fViewData->widget->setFocus(Qt::OtherFocusReason);
    else
      fViewData->widget->clearFocus();
  });
}

bool BView::IsFocus() const {
  return kit::CallOnQtThread([&] {
    // This is the focus within the view's own window, whether or not that window is active. Going
    // through ViewOf lets an inner widget with the focus count for its control.
    const QWidget* focused = fViewData->widget->window()->focusWidget();
    return focused && Data::ViewOf(focused) == this;
  });
}
