/*
 * Draws button panels, focus marks and line edits in its own way on top of Qt's Fusion style,
 * outlines scroll bars, and leaves other elements to Fusion. ApplyKitLook installs the style, its
 * palette and the font together. Colours start in ui_color, are spread over the palette's roles by
 * standardPalette, and come back to the drawing code through the palette in each style option.
 */
#include "Look.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPainter>
#include <QRadioButton>
#include <QStyleFactory>
#include <QStyleOption>

#include "InterfaceDefs.h"
#include "QtConvert.h"

namespace {

// Lines of a rectangle's top and left edges, then of its bottom and right edges.
void DrawBevel(QPainter& painter, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
  // The second pair of lines is drawn last, so the top-right and bottom-left corner pixels take
  // the `bottomRight` colour.
  painter.setPen(topLeft);
  painter.drawLine(r.topLeft(), r.topRight());
  painter.drawLine(r.topLeft(), r.bottomLeft());
  painter.setPen(bottomRight);
  painter.drawLine(r.bottomLeft(), r.bottomRight());
  painter.drawLine(r.topRight(), r.bottomRight());
}

}  // namespace

// QProxyStyle takes ownership of the Fusion style created here.
Look::Look() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void ApplyKitLook(QApplication& application) {
  auto* look = new Look;
  application.setStyle(look);  // the application owns it
  application.setPalette(look->standardPalette());
  // Pixel-sized so the labels fit their frames whatever the screen's dots per inch.
  QFont font(QStringLiteral("Nimbus Sans"));
  // Lets Qt pick another sans serif where the named family is not installed.
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(10);
  application.setFont(font);
}

QPalette Look::standardPalette() const {
  const QColor panel = kit::ToQColor(ui_color(B_PANEL_BACKGROUND_COLOR));
  const QColor text = kit::ToQColor(ui_color(B_PANEL_TEXT_COLOR));
  const QColor document = kit::ToQColor(ui_color(B_DOCUMENT_BACKGROUND_COLOR));
  const QColor documentText = kit::ToQColor(ui_color(B_DOCUMENT_TEXT_COLOR));
  // Derives a full set of roles from the panel grey, so a role not set below still has a matching
  // colour.
  QPalette palette(panel);
  palette.setColor(QPalette::Window, panel);
  palette.setColor(QPalette::WindowText, text);
  // The arguments are percentages: lighter(106) takes the grey from 216 to about 229, and
  // darker(118) divides it by 1.18, giving about 183.
  palette.setColor(QPalette::Button, panel.lighter(106));
  palette.setColor(QPalette::ButtonText, text);
  palette.setColor(QPalette::Base, document);
  palette.setColor(QPalette::AlternateBase, panel.lighter(108));
  palette.setColor(QPalette::Text, documentText);
  palette.setColor(QPalette::Light, Qt::white);
  palette.setColor(QPalette::Midlight, panel.lighter(110));
  palette.setColor(QPalette::Mid, panel.darker(118));
  palette.setColor(QPalette::Dark, panel.darker(142));
  palette.setColor(QPalette::Shadow, panel.darker(225));
  palette.setColor(QPalette::Highlight, QColor(0, 0, 229));  // the keyboard-navigation blue
  palette.setColor(QPalette::HighlightedText, Qt::white);
  palette.setColor(QPalette::ToolTipBase, QColor(255, 255, 204));
  palette.setColor(QPalette::ToolTipText, text);
  palette.setColor(QPalette::PlaceholderText, panel.darker(160));
  // Setting a role without a group sets it for all groups, so the Disabled entries have to come
  // after the calls above or they would be overwritten.
  for (auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
    palette.setColor(QPalette::Disabled, role, panel.darker(150));
  // A disabled field shows the panel's grey in place of white.
  palette.setColor(QPalette::Disabled, QPalette::Base, panel);
  return palette;
}

void Look::DrawPlainFrame(QPainter& painter, const QRect& rect, const QPalette& palette,
                          bool highlighted) {
  painter.setPen(highlighted ? palette.color(QPalette::Highlight) : palette.color(QPalette::Dark));
  painter.setBrush(Qt::NoBrush);
  // With a one-pixel pen drawRect covers one pixel more than the rectangle's width and height. A
  // 20 by 10 area is therefore passed as 19 by 9, which keeps the line inside it.
  painter.drawRect(rect.adjusted(0, 0, -1, -1));
}

// Two nested one-pixel bevels, darker at the top left and lighter at the bottom right, make the
// area look sunk. The highlight recolours only the inner one, so gaining focus does not change the
// frame's size.
void Look::DrawSunkenFrame(QPainter& painter, const QRect& rect, const QPalette& palette,
                           bool highlighted) {
  const QRect outer = rect.adjusted(0, 0, -1, -1);
  DrawBevel(painter, outer, palette.color(QPalette::Mid), palette.color(QPalette::Light));
  const QRect inner = outer.adjusted(1, 1, -1, -1);
  if (highlighted)
    DrawBevel(painter, inner, palette.color(QPalette::Highlight), palette.color(QPalette::Highlight));
  else
    DrawBevel(painter, inner, palette.color(QPalette::Dark), palette.color(QPalette::Midlight));
}

// Two outlines one pixel apart look like a groove. In a width of 20 the dark one spans columns 0
// to 18 and the light one 1 to 19; where they cross, the light one wins because it is drawn
// second.
void Look::DrawEtchedFrame(QPainter& painter, const QRect& rect, const QPalette& palette) {
  painter.setBrush(Qt::NoBrush);
  painter.setPen(palette.color(QPalette::Dark));
  painter.drawRect(rect.adjusted(0, 0, -2, -2));
  painter.setPen(palette.color(QPalette::Light));
  painter.drawRect(rect.adjusted(1, 1, -1, -1));
}

void Look::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                         const QWidget* widget) const {
  const QPalette& palette = option->palette;
  switch (element) {
    case PE_PanelButtonCommand: {
      // State_On counts as well, so a checkable button stays drawn as pressed while it is checked.
      const bool down = option->state & (State_Sunken | State_On);
      const QRect r = option->rect.adjusted(0, 0, -1, -1);
      painter->save();
      painter->fillRect(r, down ? palette.color(QPalette::Mid) : palette.color(QPalette::Button));
      painter->setPen(palette.color(QPalette::Shadow));
      painter->drawRect(r);
      const QRect bevel = r.adjusted(1, 1, -1, -1);
      if (down)
        DrawBevel(*painter, bevel, palette.color(QPalette::Dark), palette.color(QPalette::Midlight));
      else
        DrawBevel(*painter, bevel, palette.color(QPalette::Light), palette.color(QPalette::Mid));
      if (option->state & State_HasFocus) {
        painter->setPen(palette.color(QPalette::Highlight));
        painter->drawRect(bevel.adjusted(1, 1, -1, -1));
      }
      painter->restore();
      return;
    }
    case PE_FrameFocusRect: {
      // The focused control's label is underlined in the navigation colour; a button marks it
      // in its own panel.
      if (qobject_cast<const QAbstractButton*>(widget) && !qobject_cast<const QRadioButton*>(widget))
        return;
      painter->save();
      painter->setPen(palette.color(QPalette::Highlight));
      painter->drawLine(option->rect.bottomLeft(), option->rect.bottomRight());
      painter->restore();
      return;
    }
    case PE_PanelLineEdit: {
      // The fill covers the whole rectangle, so it must come before the frame, which would
      // otherwise be painted over.
      painter->fillRect(option->rect, palette.brush(QPalette::Base));
      drawPrimitive(PE_FrameLineEdit, option, painter, widget);
      return;
    }
    case PE_FrameLineEdit: {
      painter->save();
      DrawSunkenFrame(*painter, option->rect, palette, option->state & State_HasFocus);
      painter->restore();
      return;
    }
    default:
      QProxyStyle::drawPrimitive(element, option, painter, widget);
  }
}

void Look::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                              QPainter* painter, const QWidget* widget) const {
  // Fusion paints first so that the outline ends up on top of the scroll bar.
  QProxyStyle::drawComplexControl(control, option, painter, widget);
  if (control != CC_ScrollBar) return;
  // Outlined all round, a scroll bar laid over a scroll view's border carries that border on.
  painter->save();
  DrawPlainFrame(*painter, option->rect, option->palette, false);
  painter->restore();
}

int Look::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
  switch (metric) {
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
      return 12;
    case PM_RadioButtonLabelSpacing:
    case PM_CheckBoxLabelSpacing:
      return 5;
    case PM_ScrollBarExtent:
      return 15;
    // The frame width matches the two nested bevels of DrawSunkenFrame.
    case PM_DefaultFrameWidth:
      return 2;
    case PM_ButtonShiftHorizontal:
    case PM_ButtonShiftVertical:
      // A pressed button's label stays where it is; the press shows in the panel's colours alone.
      return 0;
    default:
      return QProxyStyle::pixelMetric(metric, option, widget);
  }
}
