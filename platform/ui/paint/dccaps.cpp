// What a device context tells of its device, and filled polygons.
#include <QGuiApplication>
#include <QPainter>
#include <QPolygon>
#include <QScreen>

#include "platform/base/hooks.h"
#include "platform/ui/paint/dc.h"
#include "platform/ui/paint/dc_internal.h"

// Answers device queries from Qt's primary screen and the system metrics, and draws filled
// polygons into the context's target image. The handle version forwards to the method, so both
// give the same answers; a null handle gives 0, as does an unlisted index. Polygon takes clip, pen
// and brush from the context's state.
int CDC::GetDeviceCaps(int index) const {
    const QScreen* screen = qApp ? QGuiApplication::primaryScreen() : nullptr;
    // With no screen the depth is 32, so NUMCOLORS answers -1; a depth of 8 gives 1 << 8 = 256.
    const int depth = screen ? screen->depth() : 32;
    switch (index) {
    case TECHNOLOGY: return DT_RASDISPLAY;
    case LOGPIXELSX: return screen ? qRound(screen->logicalDotsPerInchX()) : 96;
    case LOGPIXELSY: return screen ? qRound(screen->logicalDotsPerInchY()) : 96;
    // The same numbers as the screen's system metrics.
    case HORZRES: return GetSystemMetrics(SM_CXSCREEN);
    case VERTRES: return GetSystemMetrics(SM_CYSCREEN);
    case HORZSIZE: return screen ? qRound(screen->physicalSize().width()) : 0;
    case VERTSIZE: return screen ? qRound(screen->physicalSize().height()) : 0;
    case BITSPIXEL: return depth;
    case PLANES: return 1;
    // Beyond 8 bits a pixel there is no palette to count.
    case NUMCOLORS: return depth > 8 ? -1 : 1 << depth;
    default: return 0;
    }
}

int GetDeviceCaps(HDC hdc, int index) { return hdc ? CDC::FromHandle(hdc)->GetDeviceCaps(index) : 0; }

BOOL CDC::Polygon(const POINT* points, int count) {
    QImage* image = target();
    if (!image || !points || count < 2) return FALSE;
    QPolygon polygon;
    for (int i = 0; i < count; ++i) polygon << QPoint(points[i].x, points[i].y);
    // With no brush selected, the state's own default stands in, as for the pen below.
    const CBrush& brush = m_state->brush ? *m_state->brush : m_state->defaultBrush;
    const CPen& pen = m_state->pen ? *m_state->pen : m_state->defaultPen;
    QPainter p(image);
    if (m_state->clipped) device::ClipTo(p, *image, m_state->clip);
    if (pen.m_style == PS_NULL) {
        // A new painter starts with a black pen, so a null pen must be set explicitly or an
        // outline would appear.
        p.setPen(Qt::NoPen);
    } else {
        QPen qpen(QColor::fromRgb(0xFF000000u | ColorRefToRgb(pen.m_color)));
        qpen.setWidth(pen.m_width);
        p.setPen(qpen);
    }
    if (brush.m_null) p.setBrush(Qt::NoBrush);
    else p.setBrush(QColor::fromRgb(0xFF000000u | ColorRefToRgb(brush.m_color)));
    // The last point is joined to the first; where outlines overlap, areas enclosed twice stay
    // unfilled, like the middle of a five-pointed star.
    p.drawPolygon(polygon, Qt::OddEvenFill);
    return TRUE;
}
