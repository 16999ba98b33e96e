// The drawings of twigsnip's pictures. Each fills the area it is given, whatever its size.
#include "front_end/pictures.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <algorithm>
#include <vector>

namespace twigsnip {
namespace {

// Colours shared by every drawing, so that the figures and badges match.
const QColor kInk(0x24, 0x33, 0x45);         // text and tree lines
const QColor kAccent(0x2c, 0x6b, 0xa8);      // badges, arrows, outlines
const QColor kOutline(0x8c, 0xae, 0xd0);     // panel outlines
const QColor kArrowFill(0xd5, 0xe7, 0xf8);   // the large arrow
const QColor kArrowEdge(0x9d, 0xc3, 0xe8);
const QColor kSnip(0xe8, 0x84, 0x2c);        // the cut twig of the icon

// The size is set in pixels rather than points, so text grows with the area being drawn. It is
// rounded and kept at least 1, because a pixel size must be positive. The two families are tried
// in order, with any sans-serif font as the last fallback.
QFont PixelFont(qreal pixels, bool bold = false) {
  QFont font;
  font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(std::max(1, qRound(pixels)));
  font.setBold(bold);
  return font;
}

// A small tree for the figures: a name (tips only), the length of the edge above, children.
struct FigureNode {
  QString name;
  double length = 0;
  std::vector<FigureNode> children;
};

// A leaf with no children, for building the figures' trees inline.
FigureNode Tip(const char* name, double length) { return {QString::fromLatin1(name), length, {}}; }

// The greatest sum of lengths from this node down to any tip, its own edge included. For
// ExampleTree this is max(1.2, 3, 1 + max(1.8, 1.3, 1.6)) = 3, with D the deepest tip.
double Height(const FigureNode& node) {
  double highest = 0;
  for (const FigureNode& child : node.children) highest = std::max(highest, Height(child));
  return node.length + highest;
}

// Counts leaves, with a leaf counting as 1; ExampleTree has 5.
int TipCount(const FigureNode& node) {
  if (node.children.empty()) return 1;
  int count = 0;
  for (const FigureNode& child : node.children) count += TipCount(child);
  return count;
}

// Draws `node` as a rectangular phylogram: x grows with the length from the root, tips are
// spaced evenly downwards. Returns the y of the node.
qreal DrawNode(QPainter& painter, const FigureNode& node, qreal parent_x, qreal x_per_length, qreal tip_step,
               qreal& next_tip_y) {
  const qreal x = parent_x + node.length * x_per_length;
  qreal y;
  if (node.children.empty()) {
    // Tips take y positions in depth-first order, each moving next_tip_y down one step. Children
    // therefore run top to bottom in the order they are listed.
    y = next_tip_y;
    next_tip_y += tip_step;
    const QFontMetricsF metrics(painter.font());
    // The name starts a little less than one space past the tip. Its baseline is lowered by half
    // the cap height, so the letters sit centred on the edge's line.
    painter.drawText(QPointF(x + metrics.horizontalAdvance(u' ') * 0.8, y + metrics.capHeight() / 2), node.name);
  } else {
    qreal first = 0, last = 0;
    for (std::size_t i = 0; i < node.children.size(); ++i) {
      const qreal child_y = DrawNode(painter, node.children[i], x, x_per_length, tip_step, next_tip_y);
      if (i == 0) first = child_y;
      last = child_y;
    }
    // The vertical bar joins only the first and last child. The parent sits halfway between those
    // two, not at the mean of all its children.
    painter.drawLine(QPointF(x, first), QPointF(x, last));
    y = (first + last) / 2;
  }
  // Each node's own edge runs from its parent's x to its own, at its own height.
  painter.drawLine(QPointF(parent_x, y), QPointF(x, y));
  return y;
}

// Draws the tree in `area`, its tip names at the right. The lengths fill the width unless
// `tallest` names a greater height to scale to (so that several trees share one scale).
void DrawPhylogram(QPainter& painter, const FigureNode& root, const QRectF& area, qreal text_pixels,
                   double tallest = 0) {
  // The font and pen are set here and undone by restore(), so the caller's painter state is left
  // as it was.
  painter.save();
  painter.setFont(PixelFont(text_pixels));
  painter.setPen(QPen(kInk, std::max<qreal>(1.0, text_pixels / 8), Qt::SolidLine, Qt::SquareCap));
  const QFontMetricsF metrics(painter.font());
  // Room kept at the right for a space and one wide letter, enough for the one-letter tip names.
  const qreal names = metrics.horizontalAdvance(QStringLiteral(" W"));
  const qreal stem = area.width() * 0.06;  // a short edge above the root
  // The widest tree fills the space left after the stem and the names. For example, a width of
  // 200, a stem of 12, names of 14 and a height of 3 give (200 − 14 − 12) / 3 = 58 pixels per unit
  // of length.
  const qreal x_per_length = (area.width() - names - stem) / std::max(tallest, Height(root));
  const int tips = TipCount(root);
  // The first tip sits half a text height below the top and the last the same distance above the
  // bottom. With a height of 100, text of 10 and 5 tips the step is 22.5, putting tips at 5, 27.5,
  // … 95 from the top. A single tip has a step of 0.
  const qreal tip_step = tips > 1 ? (area.height() - text_pixels) / (tips - 1) : 0;
  qreal next_tip_y = area.top() + text_pixels / 2;
  const qreal root_y = DrawNode(painter, root, area.left() + stem, x_per_length, tip_step, next_tip_y);
  // The stem from the area's left edge leads into the root at the root's height.
  painter.drawLine(QPointF(area.left(), root_y), QPointF(area.left() + stem, root_y));
  painter.restore();
}

FigureNode ExampleTree() {
  // B and D hang from the root; A, C and E form a clade on an edge of length 1.
  return {QString(), 0, {Tip("B", 1.2), Tip("D", 3), {QString(), 1, {Tip("A", 1.8), Tip("C", 1.3), Tip("E", 1.6)}}}};
}

void DrawCaption(QPainter& painter, const QRectF& area, const QString& text, qreal pixels, bool bold,
                 int flags = Qt::AlignCenter) {
  painter.save();
  painter.setFont(PixelFont(pixels, bold));
  painter.setPen(kInk);
  painter.drawText(area, flags, text);
  painter.restore();
}

}  // namespace

// The circle uses the smaller side, centred in the area. It is inset by side/28 so the white
// outline stays inside that square. The number is drawn in bold white at two-thirds of the side.
void DrawBadge(QPainter& painter, const QRectF& area, int number) {
  painter.save();
  const qreal side = std::min(area.width(), area.height());
  const QRectF circle(area.center().x() - side / 2, area.center().y() - side / 2, side, side);
  painter.setPen(QPen(Qt::white, std::max<qreal>(1.0, side / 14)));
  painter.setBrush(kAccent);
  painter.drawEllipse(circle.adjusted(side / 28, side / 28, -side / 28, -side / 28));
  painter.setPen(Qt::white);
  painter.setFont(PixelFont(side * 0.66, true));
  painter.drawText(circle, Qt::AlignCenter, QString::number(number));
  painter.restore();
}

void DrawPanelOutline(QPainter& painter, const QRectF& area) {
  painter.save();
  // The pen is at least 1.5 pixels and the box is inset by its width, so the stroke is not clipped
  // at the area's edge.
  const qreal pen = std::max<qreal>(1.5, area.height() / 80);
  const QRectF box = area.adjusted(pen, pen, -pen, -pen);
  const qreal radius = std::min(box.width(), box.height()) * 0.08;
  const qreal arm = box.width() * 0.08;
  painter.setPen(QPen(kOutline, pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  // Two brackets are drawn, the left one (side −1) and the right one (side 1). Each has rounded
  // corners, and its arms reach 8% of the width inward along the top and bottom, leaving the
  // middle of both edges open.
  for (const int side : {-1, 1}) {
    const qreal edge = side < 0 ? box.left() : box.right();
    QPainterPath bracket;
    bracket.moveTo(edge - side * arm, box.top());
    bracket.lineTo(edge - side * radius, box.top());
    bracket.quadTo(edge, box.top(), edge, box.top() + radius);
    bracket.lineTo(edge, box.bottom() - radius);
    bracket.quadTo(edge, box.bottom(), edge - side * radius, box.bottom());
    bracket.lineTo(edge - side * arm, box.bottom());
    painter.drawPath(bracket);
  }
  painter.restore();
}

// The shaft runs right across the upper part, curves down, and stops 0.2 of the height above the
// tip so the filled head covers its end. The head is drawn with half the pen width.
void DrawBentArrow(QPainter& painter, const QRectF& area) {
  painter.save();
  const qreal w = area.width(), h = area.height();
  const qreal pen = std::max<qreal>(1.5, w / 9);
  const QPointF tip(area.left() + w * 0.68, area.top() + h * 0.94);
  QPainterPath shaft;
  shaft.moveTo(area.left() + w * 0.1, area.top() + h * 0.22);
  shaft.lineTo(area.left() + w * 0.38, area.top() + h * 0.22);
  shaft.quadTo(area.left() + w * 0.68, area.top() + h * 0.22, area.left() + w * 0.68, area.top() + h * 0.52);
  shaft.lineTo(tip.x(), tip.y() - h * 0.2);
  painter.setPen(QPen(kAccent, pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(shaft);
  QPainterPath head;
  head.moveTo(tip);
  head.lineTo(tip.x() - w * 0.24, tip.y() - h * 0.34);
  head.lineTo(tip.x() + w * 0.24, tip.y() - h * 0.34);
  head.closeSubpath();
  painter.setPen(QPen(kAccent, pen / 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(kAccent);
  painter.drawPath(head);
  painter.restore();
}

// The shaft takes the first 76% of the width, with rounded corners at the left. The head runs from
// there to the right edge and points at the vertical middle. The fill darkens slightly from top to
// bottom.
void DrawBigArrow(QPainter& painter, const QRectF& area) {
  painter.save();
  const qreal pen = std::max<qreal>(1.0, area.height() / 70);
  const QRectF box = area.adjusted(pen, pen, -pen, -pen);
  const qreal head_start = box.left() + box.width() * 0.76;
  const qreal shaft_top = box.top() + box.height() * 0.12, shaft_bottom = box.bottom() - box.height() * 0.12;
  const qreal round = box.height() * 0.08;
  QPainterPath arrow;
  arrow.moveTo(box.left() + round, shaft_top);
  arrow.lineTo(head_start, shaft_top);
  arrow.lineTo(head_start, box.top());
  arrow.lineTo(box.right(), box.center().y());
  arrow.lineTo(head_start, box.bottom());
  arrow.lineTo(head_start, shaft_bottom);
  arrow.lineTo(box.left() + round, shaft_bottom);
  arrow.quadTo(box.left(), shaft_bottom, box.left(), shaft_bottom - round);
  arrow.lineTo(box.left(), shaft_top + round);
  arrow.quadTo(box.left(), shaft_top, box.left() + round, shaft_top);
  arrow.closeSubpath();
  QLinearGradient fill(box.topLeft(), box.bottomLeft());
  fill.setColorAt(0, kArrowFill.lighter(104));
  fill.setColorAt(1, kArrowFill.darker(104));
  painter.setPen(QPen(kArrowEdge, pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(fill);
  painter.drawPath(arrow);
  painter.restore();
}

void DrawProgramIcon(QPainter& painter, const QRectF& area) {
  painter.save();
  const qreal side = std::min(area.width(), area.height());
  // The icon is drawn in a 64 × 64 frame, centred and scaled to the smaller side of the area, so
  // it stays square in any area.
  painter.translate(area.center().x() - side / 2, area.center().y() - side / 2);
  painter.scale(side / 64.0, side / 64.0);

  // A rounded green tile.
  QLinearGradient tile(0, 2, 0, 62);
  tile.setColorAt(0, QColor(0x4c, 0xa8, 0x6a));
  tile.setColorAt(1, QColor(0x23, 0x6e, 0x47));
  painter.setPen(QPen(QColor(0x1b, 0x55, 0x37), 1.5));
  painter.setBrush(tile);
  painter.drawRoundedRect(QRectF(2.75, 2.75, 58.5, 58.5), 12, 12);

  // A white cladogram of four tips whose lowest twig is snipped off.
  painter.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  QPainterPath tree;
  // Each moveTo starts a separate stroke, so one path holds all the disconnected segments of the
  // tree.
  tree.moveTo(9, 32);   tree.lineTo(17, 32);     // root
  tree.moveTo(17, 20);  tree.lineTo(17, 44);
  tree.moveTo(17, 20);  tree.lineTo(29, 20);     // upper clade
  tree.moveTo(29, 13);  tree.lineTo(29, 27);
  tree.moveTo(29, 13);  tree.lineTo(54, 13);
  tree.moveTo(29, 27);  tree.lineTo(54, 27);
  tree.moveTo(17, 44);  tree.lineTo(29, 44);     // lower clade
  tree.moveTo(29, 38);  tree.lineTo(29, 51);
  tree.moveTo(29, 38);  tree.lineTo(54, 38);
  tree.moveTo(29, 51);  tree.lineTo(36, 51);     // the stump of the snipped twig
  painter.drawPath(tree);

  // The snipped twig, falling away.
  painter.setPen(QPen(kSnip, 5, Qt::SolidLine, Qt::RoundCap));
  // An orange stroke set apart from the stump, standing for the cut-off twig.
  painter.drawLine(QPointF(43, 52), QPointF(55, 56));
  painter.restore();
}

void DrawExampleTree(QPainter& painter, const QRectF& area) {
  // The text height is a seventh of the area's height but never below 8 pixels, and it also sets
  // the line width.
  DrawPhylogram(painter, ExampleTree(), area.adjusted(2, 2, -2, -2), std::max<qreal>(8, area.height() / 7));
}

void DrawBranchLengthFigure(QPainter& painter, const QRectF& area) {
  // Every spacing in the figure is a multiple of this text height, so the whole layout scales with
  // the area's height.
  const qreal text = std::max<qreal>(8, area.height() / 15);
  const qreal margin = text * 0.6;
  const QRectF inner = area.adjusted(margin, margin, -margin, -margin);

  // At left the full tree, then an arrow to the three subtrees of D, A and E.
  const qreal left_width = inner.width() * 0.27;
  // The full tree leaves 2.2 text heights at the top for its caption and the same at the bottom,
  // so its tips line up with the subtrees' drawings.
  const QRectF full(inner.left(), inner.top() + text * 2.2, left_width, inner.height() - text * 4.4);
  DrawCaption(painter, QRectF(full.left(), inner.top(), full.width(), text * 1.6), QStringLiteral("TREE"), text, true);
  DrawPhylogram(painter, ExampleTree(), full, text);

  painter.save();
  const qreal arrow_y = full.center().y();
  const qreal arrow_left = full.right() + text * 1.2, arrow_right = arrow_left + text * 2.6;
  painter.setPen(QPen(kAccent, text / 5, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPointF(arrow_left, arrow_y), QPointF(arrow_right - text * 0.5, arrow_y));
  painter.setBrush(kAccent);
  QPainterPath head;
  head.moveTo(arrow_right, arrow_y);
  head.lineTo(arrow_right - text * 0.8, arrow_y - text * 0.5);
  head.lineTo(arrow_right - text * 0.8, arrow_y + text * 0.5);
  head.closeSubpath();
  painter.drawPath(head);
  painter.restore();

  // The subtrees take all the width to the right of the arrow and its gap.
  const qreal right_left = arrow_right + text * 1.4;
  const QRectF right(right_left, inner.top(), inner.right() - right_left, inner.height());
  DrawCaption(painter, QRectF(right.left(), right.top(), right.width(), text * 1.6), QStringLiteral("SUBTREES"), text,
              true);

  // The tips D, A and E keep their full-tree lengths (3, 1.8 and 1.6), and the clade's edge stays
  // 1; B and C are gone.
  const FigureNode conserved{QString(), 0, {Tip("D", 3), {QString(), 1, {Tip("A", 1.8), Tip("E", 1.6)}}}};
  // Every edge is 1, so D reaches height 1 while A and E reach 2.
  const FigureNode constant{QString(), 0, {Tip("D", 1), {QString(), 1, {Tip("A", 1), Tip("E", 1)}}}};
  // D gets 2, so that every tip stands at height 2.
  const FigureNode pagel{QString(), 0, {Tip("D", 2), {QString(), 1, {Tip("A", 1), Tip("E", 1)}}}};
  const struct {
    const FigureNode* tree;
    const char* label;
  } panels[] = {{&conserved, "conserved branch-lengths"},
                {&constant, "constant branch-lengths"},
                {&pagel, "Pagel's branch-lengths"}};
  // Each subtree stands under its label.
  const qreal panel_width = right.width() / 3;
  // Each of the three panels takes a third of the right part, below the SUBTREES caption.
  for (int i = 0; i < 3; ++i) {
    const QRectF panel(right.left() + i * panel_width, right.top() + text * 2.2, panel_width, right.height() - text * 2.2);
    DrawCaption(painter, QRectF(panel.left(), panel.top(), panel.width(), text * 2.6),
                QString::fromLatin1(panels[i].label), text * 0.95, false,
                Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap);
    const qreal drawing_top = panel.top() + text * 3.4;  // its last tip in line with the full tree's
    // The drawing ends at the full tree's bottom, and its width leaves one text height free on
    // each side.
    const QRectF drawing_area(panel.left() + text, drawing_top, panel.width() - text * 2, full.bottom() - drawing_top);
    // All three share the scale of the tallest, so that their lengths can be compared.
    DrawPhylogram(painter, *panels[i].tree, drawing_area, text, Height(conserved));
  }
}

QImage ProgramIconImage(int pixels) {
  // The image starts fully transparent, so only the tile shows and its rounded corners stay clear.
  QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  DrawProgramIcon(painter, QRectF(0, 0, pixels, pixels));
  // Painting is ended before the image is returned, so the painter no longer holds it.
  painter.end();
  return image;
}

QIcon ProgramIcon() {
  QIcon icon;
  // Several fixed sizes are added, so each place that shows the icon can use the pixmap nearest
  // its size.
  for (const int pixels : {16, 24, 32, 48, 64, 128, 256}) icon.addPixmap(QPixmap::fromImage(ProgramIconImage(pixels)));
  return icon;
}

}  // namespace twigsnip
