// twigsnip's pictures, drawn with a painter so that they stay sharp at any size: the numbered
// badges, the panel outlines, the arrows, the help figures and the program icon.
#pragma once

#include <QIcon>
#include <QImage>
#include <QRectF>

class QPainter;

namespace twigsnip {

void DrawBadge(QPainter& painter, const QRectF& area, int number);  // circular badge with a digit
void DrawPanelOutline(QPainter& painter, const QRectF& area);      // bracket-shaped outline
void DrawBentArrow(QPainter& painter, const QRectF& area);         // small arrow bending down
void DrawBigArrow(QPainter& painter, const QRectF& area);          // large light-blue arrow to the right
void DrawProgramIcon(QPainter& painter, const QRectF& area);
void DrawExampleTree(QPainter& painter, const QRectF& area);       // (B:1.2,D:3,(A:1.8,C:1.3,E:1.6):1);
void DrawBranchLengthFigure(QPainter& painter, const QRectF& area);  // the tree and its subtree three ways

// The program icon as an image of side `pixels`, on a transparent background.
QImage ProgramIconImage(int pixels);
// The program icon at the sizes a desktop asks for.
QIcon ProgramIcon();

}  // namespace twigsnip
