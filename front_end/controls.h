// The building blocks of twigsnip's windows: places and sizes in twips, fonts asked for by
// name, a text box that keeps its text as typed with CR LF line breaks, lines and pictures.
#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <QTextEdit>
#include <QWidget>

#include <functional>

class QPainter;

namespace twigsnip {

// Pixels for a length in twips at `dpi` logical dots per inch (1440 twips to the inch, so 15
// twips to the pixel at 96 dpi), rounded to the nearest pixel.
int TwipsToPixels(int twips, qreal dpi);

// Converts the places and sizes of one window's controls at the screen's logical DPI.
class TwipScale {
 public:
  explicit TwipScale(const QWidget* window);
  explicit TwipScale(qreal dpi) : dpi_(dpi) {}
  int Pixels(int twips) const { return TwipsToPixels(twips, dpi_); }
  QPoint Point(int left, int top) const { return {Pixels(left), Pixels(top)}; }
  // Left and right (top and bottom) edges are each rounded, so that touching controls still touch.
  QRect Rect(int left, int top, int width, int height) const;
  QSize Size(int width, int height) const { return {Pixels(width), Pixels(height)}; }
  void Place(QWidget* control, int left, int top, int width, int height) const {
    control->setGeometry(Rect(left, top, width, height));
  }

 private:
  qreal dpi_;
};

// A font asked for by its face name, with a near match that is commonly installed (the
// Liberation faces) as the next choice when the face itself is missing.
QFont NamedFont(const QString& face, qreal points, bool bold = false, bool italic = false);

// A multi-line text box whose text() is what the box holds, line breaks as CR LF. Text set by
// the program is kept exactly (a lone CR or LF included) until the user edits the box. Change()
// is raised whenever the text changes, by the user or by the program.
class TextBox : public QTextEdit {
  Q_OBJECT

 public:
  explicit TextBox(QWidget* parent = nullptr);
  QString text() const { return text_; }
  void setText(const QString& text);
  void SetCentred();

 signals:
  void Change();

 private:
  void TakeEditedText();

  QString text_;
  bool setting_ = false;
};

// A straight line from one point to another, `width` pixels wide; it lies on its parent's
// surface, under every other control.
class LineControl : public QWidget {
 public:
  LineControl(QWidget* parent, const TwipScale& scale, int x1, int y1, int x2, int y2, int width,
              const QColor& colour = Qt::black);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPointF from_, to_;
  int width_;
  QColor colour_;
};

// A picture drawn by a function into the control's whole area, over a transparent background.
class PictureBox : public QWidget {
 public:
  using Drawing = std::function<void(QPainter&, const QRectF&)>;
  PictureBox(QWidget* parent, Drawing drawing);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Drawing drawing_;
};

}  // namespace twigsnip
