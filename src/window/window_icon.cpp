#include "window/window_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace talver {

namespace {

// data/talver.svg, drawn on a 64 × 64 grid: the installed icon is SVG, which
// needs a plug-in that may be missing, so the window carries its own.
QPixmap DrawIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2f, 0x5f, 0x8f));
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 10, 10);
    p.setBrush(QColor(0xdc, 0xe6, 0xf0));
    p.drawRoundedRect(QRectF(9, 9, 26, 32), 2, 2);
    p.setPen(QPen(QColor(0x7f, 0x99, 0xb3), 2.5, Qt::SolidLine, Qt::RoundCap));
    for (const auto& [y, length] : {std::pair{16, 16}, {21, 12}, {26, 16}, {31, 9}})
        p.drawLine(QPointF(14, y), QPointF(14 + length, y));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(29, 23, 26, 32), 2, 2);
    // The "Б" on the front page.
    QPainterPath letter;
    letter.moveTo(48, 30);
    letter.lineTo(37, 30);
    letter.lineTo(37, 49);
    letter.lineTo(43.5, 49);
    letter.arcTo(QRectF(39, 40, 9, 9), -90, 180);
    letter.lineTo(37, 40);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0xc0, 0x39, 0x2b), 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(letter);
    // The turn from the back page to the front one.
    QPainterPath turn;
    turn.moveTo(12, 46);
    turn.quadTo(12, 55, 23, 55);
    p.setPen(QPen(QColor(0xf5, 0xc2, 0x42), 3.5, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(turn);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf5, 0xc2, 0x42));
    p.drawPolygon(QPolygonF({QPointF(21, 50.5), QPointF(26, 55), QPointF(21, 59.5)}));
    return pixmap;
}

}  // namespace

QIcon DrawnWindowIcon() {
    QIcon icon;
    for (const int size : {16, 22, 32, 48, 64, 128})
        icon.addPixmap(DrawIcon(size));
    return icon;
}

QIcon WindowIcon() {
    const QIcon installed = QIcon::fromTheme(QStringLiteral("talver"));
    if (!installed.isNull() && !installed.pixmap(32).isNull())
        return installed;
    return DrawnWindowIcon();
}

}  // namespace talver
