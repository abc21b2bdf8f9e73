#pragma once
#include <QWidget>
#include <functional>
#include <string>

class QLabel;
class QLineEdit;

// A label and a one-line field side by side, split at the divider. A changed text is committed by
// Enter or by leaving the field.
class TextControlWidget : public QWidget {
 public:
  TextControlWidget();

  void SetLabel(const QString& label);
  void SetText(const QString& text);  // commits it without telling anyone
  // The field's text, kept in the widget; the pointer stays valid until the text changes.
  const char* Text();
  void SetDivider(int divider);
  int Divider() const { return fDivider; }
  QLineEdit* Field() const { return fField; }

  std::function<void()> onCommit;  // Qt thread only

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void CommitIfChanged();
  void Arrange();

  QLabel* fLabel;
  QLineEdit* fField;
  int fDivider = 0;
  QString fCommitted;
  std::string fTextCopy;
};
