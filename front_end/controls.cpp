// Twips, named fonts, the text box, lines and pictures.
#include "front_end/controls.h"

#include <QPainter>
#include <QStringList>
#include <QTextDocument>
#include <QTextOption>

#include <cmath>

namespace twigsnip {

int TwipsToPixels(int twips, qreal dpi) { return static_cast<int>(std::lround(twips * dpi / 1440.0)); }

TwipScale::TwipScale(const QWidget* window) : dpi_(window->logicalDpiX()) {}

QRect TwipScale::Rect(int left, int top, int width, int height) const {
  const int x = Pixels(left), y = Pixels(top);
  // The width and height come from the difference of the two rounded edges rather than from
  // rounding the size itself. At 96 dpi, left 7 and width 7 give x = Pixels(7) = 0 and right =
  // Pixels(14) = 1, so the width is 1 pixel, where rounding the width alone would give 0.
  return {x, y, Pixels(left + width) - x, Pixels(top + height) - y};
}

QFont NamedFont(const QString& face, qreal points, bool bold, bool italic) {
  // Metric-compatible or near faces of the Liberation family.
  static const QList<QPair<QString, QString>> near_matches = {
      {QStringLiteral("Arial Narrow"), QStringLiteral("Liberation Sans Narrow")},
      {QStringLiteral("Arial"), QStringLiteral("Liberation Sans")},
      {QStringLiteral("Franklin Gothic Book"), QStringLiteral("Liberation Sans")},
      {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Liberation Sans")},
      {QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")},
  };
  // The face asked for stays first, so the near match is used only when that face is missing; a
  // face not in the list gets no near match and falls back on the sans-serif style hint alone.
  QStringList families{face};
  for (const auto& [name, near] : near_matches)
    if (name == face) families << near;
  QFont font;
  font.setFamilies(families);
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(points);
  font.setBold(bold);
  font.setItalic(italic);
  return font;
}

TextBox::TextBox(QWidget* parent) : QTextEdit(parent) {
  setAcceptRichText(false);
  setFrameShape(QFrame::NoFrame);
  setTabChangesFocus(true);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  document()->setDocumentMargin(2);  // a text box's narrow inner margin
  // contentsChanged also fires when setText fills the document; TakeEditedText then sees setting_
  // set and leaves text_ as the program gave it.
  connect(document(), &QTextDocument::contentsChanged, this, &TextBox::TakeEditedText);
}

void TextBox::setText(const QString& text) {
  setting_ = true;
  setPlainText(text);
  setting_ = false;
  // The box is refilled even when the text is unchanged, but Change is raised only when text_
  // actually differs.
  if (text == text_) return;
  text_ = text;
  emit Change();
}

void TextBox::SetCentred() {
  QTextOption option = document()->defaultTextOption();
  option.setAlignment(Qt::AlignHCenter);
  document()->setDefaultTextOption(option);
}

void TextBox::TakeEditedText() {
  if (setting_) return;
  // The document holds paragraphs; the box's text joins them with CR LF.
  QString edited = document()->toRawText();
  // toRawText keeps paragraph and line separators as U+2029 and U+2028; each one becomes CR LF, so
  // a typed break and a program-set CR LF compare equal.
  edited.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
  edited.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
  if (edited == text_) return;
  text_ = edited;
  emit Change();
}

LineControl::LineControl(QWidget* parent, const TwipScale& scale, int x1, int y1, int x2, int y2, int width,
                         const QColor& colour)
    : QWidget(parent), width_(width), colour_(colour) {
  const QPoint a = scale.Point(x1, y1), b = scale.Point(x2, y2);
  // The area grows by the pen width on every side, so a thick pen fits and a purely horizontal or
  // vertical line, whose rectangle has no height or width, still gets room.
  const QRect area = QRect(a, b).normalized().adjusted(-width, -width, width, width);
  setGeometry(area);
  // Ends are made relative to the widget, and the half-pixel offset puts a 1-pixel pen on pixel
  // centres so that it covers exactly one row or column.
  from_ = QPointF(a - area.topLeft()) + QPointF(0.5, 0.5);
  to_ = QPointF(b - area.topLeft()) + QPointF(0.5, 0.5);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LineControl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // FlatCap stops the stroke at the end points instead of extending it by half the width.
  painter.setPen(QPen(colour_, width_, Qt::SolidLine, Qt::FlatCap));
  painter.drawLine(from_, to_);
}

PictureBox::PictureBox(QWidget* parent, Drawing drawing) : QWidget(parent), drawing_(std::move(drawing)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PictureBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  drawing_(painter, QRectF(rect()));
}

}  // namespace twigsnip
