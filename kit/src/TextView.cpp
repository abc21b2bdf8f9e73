/*
 * Builds a text view on a QTextEdit, which holds the text and the selection, while TextViewData
 * holds the settings. Setters for the text rectangle, wrapping and interaction store their value
 * and then reapply the whole group it belongs to, so the order of these calls does not matter.
 * Text goes in and out as UTF-8, and selection offsets are converted between bytes and Qt's
 * indexes. Work on the widget and the settings is done on the Qt thread, so the fields need no
 * lock.
 */
#include "TextView.h"

#include <QPalette>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <algorithm>
#include <cmath>
#include <string>

#include "QtConvert.h"
#include "QtThread.h"
#include "ViewData.h"

namespace {

struct TextViewData : BView::Data {
  using BView::Data::Data;

  QTextEdit* Edit() const { return static_cast<QTextEdit*>(widget); }

  // The view colour is the paper, the high colour the ink.
  void ApplyColors() override {
    // Starts from the present palette, so the other roles keep their colours.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, kit::ToQColor(viewColor));
    palette.setColor(QPalette::Text, kit::ToQColor(highColor));
    widget->setPalette(palette);
  }

  BRect textRect;
  bool wordWrap = true;
  bool selectable = true;
  bool editable = true;
  bool stylable = false;
  std::string textCopy;  // what Text() last handed out
};

TextViewData* DataOf(const BView* view) { return static_cast<TextViewData*>(view->ViewData()); }

// The platform's tab stops are much closer than Qt's 80 pixels, so tabbed columns stay in the view.
constexpr float kDefaultTabWidth = 28;

QTextEdit* MakeEdit() {
  auto* edit = new QTextEdit;
  edit->setFrameShape(QFrame::NoFrame);
  // The scroll bars, if any, belong to a scroll view around the text view.
  edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // This only hides the bar: the edit still keeps a range and a value for it, so the text can
  // scroll and a bar outside can follow.
  edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Pasted text loses its formatting unless SetStylable() allows it.
  edit->setAcceptRichText(false);
  edit->setTabStopDistance(kDefaultTabWidth);
  return edit;
}

int Pixels(float coordinate) { return static_cast<int>(std::lround(coordinate)); }

// Lines wrap at the text rectangle's right edge, which may lie beyond the view's; the rectangle's
// left and top edges are the text's margins.
void ApplyLayout(TextViewData* data) {
  QTextEdit* edit = data->Edit();
  QTextDocument* document = edit->document();
  // Qt's own margin is removed, so that the root frame's margins alone place the text.
  document->setDocumentMargin(0);
  // A copy is changed and then set back, which leaves the frame's other properties as they were.
  QTextFrameFormat format = document->rootFrame()->frameFormat();
  // A negative edge counts as 0.
  format.setLeftMargin(std::max(0, Pixels(data->textRect.left)));
  format.setTopMargin(std::max(0, Pixels(data->textRect.top)));
  format.setRightMargin(0);
  format.setBottomMargin(0);
  document->rootFrame()->setFrameFormat(format);
  if (data->wordWrap) {
    edit->setLineWrapMode(QTextEdit::FixedPixelWidth);
    // The wrap width counts from the document's left edge and includes the left margin: edges 5
    // and 204 wrap at 205, which leaves 200 pixels for text.
    edit->setLineWrapColumnOrWidth(std::max(1, Pixels(data->textRect.right) + 1));
  } else {
    edit->setLineWrapMode(QTextEdit::NoWrap);
  }
}

void ApplyInteraction(TextViewData* data) {
  QTextEdit* edit = data->Edit();
  Qt::TextInteractionFlags flags = Qt::NoTextInteraction;
  if (data->selectable) flags |= Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard;
  if (data->editable) flags |= Qt::TextEditable;
  // setReadOnly() puts in interaction flags of its own, so the flags built here have to be set
  // after it.
  edit->setReadOnly(!data->editable);
  edit->setTextInteractionFlags(flags);
  // Tab types a tab where one can type; elsewhere it moves on to the next view.
  edit->setTabChangesFocus(!data->editable);
}

// Offsets into the text count bytes of UTF-8, as on the platform; Qt counts UTF-16 units.
int IndexOfByteOffset(const QString& text, int32 offset) {
  // Adds up each character's UTF-8 size until the offset is reached or the text ends. In "aé€" the
  // characters end at bytes 1, 3 and 6, so offset 3 gives index 2, while offset 4, inside the last
  // character, gives the index after it, 3.
  int index = 0;
  int32 bytes = 0;
  while (index < text.size() && bytes < offset) {
    const char32_t c = text.at(index).unicode();
    // A surrogate pair is one character of 4 bytes in UTF-8 but two units in Qt; taking both at
    // once keeps the index from landing between them.
    if (text.at(index).isHighSurrogate() && index + 1 < text.size()) {
      bytes += 4;
      index += 2;
      continue;
    }
    bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
    ++index;
  }
  return index;
}

int32 ByteOffsetOfIndex(const QString& text, int index) {
  // The part before the index is encoded and measured: index 2 in "aé€" gives 3. The cost grows
  // with the length of that part.
  return static_cast<int32>(text.left(index).toUtf8().size());
}

}  // namespace

BTextView::BTextView(BRect frame, const char* name, BRect textRect, uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags, new TextViewData(kit::CallOnQtThread(MakeEdit))) {
  TextViewData* data = DataOf(this);
  kit::RunOnQtThread([&] {
    // Stored first, because ApplyLayout() reads it.
    data->textRect = textRect;
    // Without B_NAVIGABLE a click still gives the view the focus, but Tab passes it by.
    data->Edit()->setFocusPolicy((flags & B_NAVIGABLE) ? Qt::StrongFocus : Qt::ClickFocus);
    ApplyLayout(data);
    ApplyInteraction(data);
  });
}

BTextView::~BTextView() = default;

void BTextView::SetText(const char* text, const text_run_array*) {
  // Converted here, so that a long text keeps the Qt thread busy no longer than needed.
  const QString plain = kit::ToQString(text);
  TextViewData* data = DataOf(this);
  kit::RunOnQtThread([&] {
    data->Edit()->setPlainText(plain);
    // Setting the text rebuilds the document's root frame, and the margins kept in its format have
    // to be applied again.
    ApplyLayout(data);
  });
}

void BTextView::SetTabWidth(float width) {
  TextViewData* data = DataOf(this);
  // A width below 1 is raised to 1, and TabWidth() then reports 1.
  kit::RunOnQtThread([&] { data->Edit()->setTabStopDistance(std::max(1.0f, width)); });
}

float BTextView::TabWidth() const {
  TextViewData* data = DataOf(this);
  return kit::CallOnQtThread([data] { return static_cast<float>(data->Edit()->tabStopDistance()); });
}

const char* BTextView::Text() const {
  TextViewData* data = DataOf(this);
  return kit::CallOnQtThread([data] {
    const QByteArray text = data->Edit()->toPlainText().toUtf8();
    // Reassigned only when the text differs, so a pointer from an earlier call stays good while
    // the text is unchanged.
    if (data->textCopy != std::string_view(text.constData(), text.size()))
      data->textCopy.assign(text.constData(), text.size());
    return data->textCopy.c_str();
  });
}

int32 BTextView::TextLength() const {
  TextViewData* data = DataOf(this);
  // Counted in UTF-8 bytes, the same unit as the offsets of Select(), so it can serve as the end
  // of the text there. The whole text is encoded on each call.
  return kit::CallOnQtThread(
      [data] { return static_cast<int32>(data->Edit()->toPlainText().toUtf8().size()); });
}

void BTextView::SetStylable(bool stylable) {
  TextViewData* data = DataOf(this);
  kit::RunOnQtThread([&] {
    data->stylable = stylable;
    // Affects what the user pastes or drops from now on; text already there keeps its look.
    data->Edit()->setAcceptRichText(stylable);
  });
}

bool BTextView::IsStylable() const {
  TextViewData* data = DataOf(this);
  return kit::CallOnQtThread([data] { return data->stylable; });
}

void BTextView::SetWordWrap(bool wrap) {
  TextViewData* data = DataOf(this);
  kit::RunOnQtThread([&] {
    data->wordWrap = wrap;
    // Wrapping depends on the text rectangle too, so both are applied together.
    ApplyLayout(data);
  });
}

bool BTextView::DoesWordWrap() const {
  TextViewData* data = DataOf(this);
  return kit::CallOnQtThread([data] { return data->wordWrap; });
}

void BTextView::MakeSelectable(bool selectable) {
  TextViewData* data = DataOf(this);
  kit::RunOnQtThread([&] {
    data->selectable = selectable;
    // Qt holds the interaction flags as one set, so they are rebuilt from both settings; otherwise
    // this change would lose the editable one.
    ApplyInteraction(data);
  });
}

bool BTextView::IsSelectable() const {
  TextViewData* data = DataOf(this);
  return kit::CallOnQtThread([data] { return data->selectable; });
}

void BTextView::MakeEditable(bool editable) {
  TextViewData* data = DataOf(this);
  kit::RunOnQtThread([&] {
    data->editable = editable;
    // Also switches what the Tab key does.
    ApplyInteraction(data);
  });
}

bool BTextView::IsEditable() const {
  TextViewData* data = DataOf(this);
  return kit::CallOnQtThread([data] { return data->editable; });
}

void BTextView::SetTextRect(BRect rect) {
  TextViewData* data = DataOf(this);
  kit::RunOnQtThread([&] {
    data->textRect = rect;
    ApplyLayout(data);
  });
}

BRect BTextView::TextRect() const {
  TextViewData* data = DataOf(this);
  return kit::CallOnQtThread([data] { return data->textRect; });
}

void BTextView::Select(int32 start, int32 finish) {
  TextViewData* data = DataOf(this);
  kit::RunOnQtThread([&] {
    QTextEdit* edit = data->Edit();
    // A paragraph break is one character both in this string and in cursor positions, so an index
    // into the string serves as a position.
    const QString text = edit->toPlainText();
    // The ends are put in order and negative ones raised to 0: Select(5, 2) marks the same text as
    // Select(2, 5). An offset past the end stops at the end.
    const int from = IndexOfByteOffset(text, std::max<int32>(0, std::min(start, finish)));
    const int to = IndexOfByteOffset(text, std::max<int32>(0, std::max(start, finish)));
    QTextCursor cursor(edit->document());
    cursor.setPosition(from);
    // The anchor stays at the first end while the caret moves to the second. Equal ends select
    // nothing and just place the caret.
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    // The cursor built here is separate from the edit's own, so nothing shows until it is set.
    edit->setTextCursor(cursor);
  });
}

void BTextView::SelectAll() {
  TextViewData* data = DataOf(this);
  kit::RunOnQtThread([data] { data->Edit()->selectAll(); });
}

void BTextView::GetSelection(int32* start, int32* finish) const {
  TextViewData* data = DataOf(this);
  const auto [from, to] = kit::CallOnQtThread([data] {
    const QString text = data->Edit()->toPlainText();
    const QTextCursor cursor = data->Edit()->textCursor();
    // With nothing selected, both ends are the caret's position and so come out equal.
    return std::pair(ByteOffsetOfIndex(text, cursor.selectionStart()),
                     ByteOffsetOfIndex(text, cursor.selectionEnd()));
  });
  // Either pointer may be null.
  if (start) *start = from;
  if (finish) *finish = to;
}
