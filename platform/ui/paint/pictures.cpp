// Small pictures drawn for the pixels of a screen of a scale factor above 1.
#include <algorithm>

#include <QImage>

#include "platform/ui/paint/dc_internal.h"

namespace {

// A picture twice its size, its edges kept sharp: each pixel becomes four, a corner of the four taking
// its neighbours' colour where two neighbours meeting there agree and the others do not, so that a
// slanted edge stays a line rather than a staircase of blocks.
QImage doubled(const QImage& source) {
    const QImage in = source.convertToFormat(QImage::Format_ARGB32);
    const int w = in.width(), h = in.height();
    QImage out(2 * w, 2 * h, QImage::Format_ARGB32);
    auto at = [&](int x, int y) { return in.pixel(std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1)); };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const QRgb p = at(x, y), a = at(x, y - 1), b = at(x + 1, y), c = at(x - 1, y), d = at(x, y + 1);
            out.setPixel(2 * x, 2 * y, c == a && c != d && a != b ? a : p);
            out.setPixel(2 * x + 1, 2 * y, a == b && a != c && b != d ? b : p);
            out.setPixel(2 * x, 2 * y + 1, d == c && d != b && c != a ? c : p);
            out.setPixel(2 * x + 1, 2 * y + 1, b == d && b != a && d != c ? d : p);
        }
    }
    return out;
}

}  // namespace

QImage device::PictureAt(const QImage& picture, qreal ratio) {
    if (ratio <= 1.0 || picture.isNull()) return picture;
    QImage big = picture;
    while (big.width() < picture.width() * ratio) big = doubled(big);
    const QSize size(qRound(picture.width() * ratio), qRound(picture.height() * ratio));
    return big.size() == size ? big : big.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
