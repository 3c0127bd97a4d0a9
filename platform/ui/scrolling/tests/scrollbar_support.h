// Where the parts of a Qt scroll bar lie, for synthesised clicks and drags.
#pragma once

#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

// The centre of a part of the bar (an arrow, the groove beside the thumb, the thumb) as its style lays
// it out; for the groove below the thumb, a point `offset` pixels above its far end.
inline QPoint partOf(QScrollBar* bar, QStyle::SubControl part, int offset = 0) {
    QStyleOptionSlider opt;
    opt.initFrom(bar);
    opt.subControls = QStyle::SC_All;
    opt.orientation = bar->orientation();
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    opt.sliderPosition = bar->sliderPosition();
    opt.sliderValue = bar->value();
    opt.singleStep = bar->singleStep();
    opt.pageStep = bar->pageStep();
    if (bar->orientation() == Qt::Horizontal) opt.state |= QStyle::State_Horizontal;
    const QRect r = bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, part, bar);
    return part == QStyle::SC_ScrollBarAddPage ? QPoint(r.center().x(), r.bottom() - offset) : r.center();
}
