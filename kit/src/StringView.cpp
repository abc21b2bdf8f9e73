/*
 * Shows plain, unwrapped text in a QLabel and keeps a UTF-8 copy in the view's data. SetText()
 * changes both in one step on the Qt thread, so Text() can hand out the copy without converting.
 */
#include "StringView.h"

#include <QLabel>
#include <string>

#include "QtConvert.h"
#include "QtThread.h"
#include "ViewData.h"

namespace {

struct StringViewData : BView::Data {
  using BView::Data::Data;
  std::string text;  // Qt thread only, like every field of a Data
};

StringViewData* DataOf(const BView* view) { return static_cast<StringViewData*>(view->ViewData()); }

QLabel* MakeLabel() {
  auto* label = new QLabel;
  // Left to itself, QLabel would guess the format and show text that looks like HTML as rich text.
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label->setWordWrap(false);
  return label;
}

}  // namespace

BStringView::BStringView(BRect frame, const char* name, const char* text, uint32 resizingMode,
                         uint32 flags)
    : BView(frame, name, resizingMode, flags, new StringViewData(kit::CallOnQtThread(MakeLabel))) {
  SetText(text);
}

BStringView::~BStringView() = default;

void BStringView::SetText(const char* text) {
  StringViewData* data = DataOf(this);
  // Null counts as empty text.
  const std::string newText = text ? text : "";
  const QString shown = kit::ToQString(text);
  kit::RunOnQtThread([&] {
    data->text = newText;
    static_cast<QLabel*>(data->widget)->setText(shown);
  });
}

const char* BStringView::Text() const {
  StringViewData* data = DataOf(this);
  // The pointer leads into the stored copy, so it is good only until the next SetText().
  return kit::CallOnQtThread([data] { return data->text.c_str(); });
}
