#pragma once
#include <QProxyStyle>

class QApplication;
class QPainter;

// Sets the look on the application; called once, right after Qt's application object is made.
void ApplyKitLook(QApplication& application);

// The kit's single look: panel grey, bevelled frames and a Helvetica-like sans, set on the whole
// application. Controls take every colour and font from here, none of their own.
class Look : public QProxyStyle {
 public:
  Look();

  // Frames the kit's own widgets draw, in the palette's colours.
  static void DrawPlainFrame(QPainter& painter, const QRect& rect, const QPalette& palette,
                             bool highlighted);
  static void DrawSunkenFrame(QPainter& painter, const QRect& rect, const QPalette& palette,
                              bool highlighted);
  static void DrawEtchedFrame(QPainter& painter, const QRect& rect, const QPalette& palette);

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget = nullptr) const override;
  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
  QPalette standardPalette() const override;
};
