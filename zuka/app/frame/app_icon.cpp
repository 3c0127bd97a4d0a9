// The program's icon: a sheet of ruled text on a blue tile, a bold Z across it.
#include "zuka/app/frame/app_icon.h"

#include <QApplication>
#include <QIcon>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

#include <initializer_list>

namespace {

// A closed outline through the points, on the icon's grid of 32 units.
QPainterPath Outline(std::initializer_list<QPointF> points) {
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    path.closeSubpath();
    return path;
}

}  // namespace

QImage ProgramIconImage(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn on a grid of 32 units whatever the size.
    p.scale(size / 32.0, size / 32.0);
    p.setPen(Qt::NoPen);

    QLinearGradient tile(0, 0, 0, 32);
    tile.setColorAt(0, QColor(46, 116, 208));
    tile.setColorAt(1, QColor(22, 66, 140));
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);

    // The sheet, its top right corner folded.
    p.setBrush(QColor(250, 250, 246));
    p.drawPath(Outline({{7, 5}, {20, 5}, {25, 10}, {25, 27}, {7, 27}}));
    p.setBrush(QColor(196, 206, 222));
    p.drawPath(Outline({{20, 5}, {20, 10}, {25, 10}}));
    p.setBrush(QColor(170, 182, 204));
    for (int row = 0; row < 5; ++row) p.drawRect(QRectF(9.5, 9.5 + row * 3.5, row == 0 ? 8 : 13, 1.2));

    // The Z, orange with a dark edge so that it stands out at 16 pixels too.
    p.setPen(QPen(QColor(120, 48, 0), 0.9));
    p.setBrush(QColor(255, 140, 26));
    p.drawPath(Outline({{10, 11}, {23, 11}, {23, 14}, {15, 22}, {23, 22}, {23, 25}, {9, 25}, {9, 22}, {17, 14}, {10, 14}}));
    p.end();
    return image;
}

void UseProgramIcon() {
    if (!qApp) return;
    QIcon icon;
    for (int size : kProgramIconSizes) icon.addPixmap(QPixmap::fromImage(ProgramIconImage(size)));
    QApplication::setWindowIcon(icon);
}
