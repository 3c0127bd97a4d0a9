// What the drawing and the window-painting parts of the device contexts share.
#pragma once

#include <QFont>
#include <QImage>
#include <QPointer>
#include <QRegion>

#include "platform/ui/dc.h"

struct CFont::Face {
    QFont font;
    TEXTMETRIC metrics{};
    int cell = 0;  // the width of a single-byte character's cell, whole pixels
};

struct CDC::State {
    // A window DC draws into the window's backing image while its owner (the window's backing object)
    // lives; a memory DC into its selected bitmap.
    QImage* image = nullptr;
    QPointer<QObject> owner;
    bool window = false;
    CBitmap* bitmap = nullptr;
    bool clipped = false;
    QRegion clip;
    CFont* font = nullptr;
    CPen* pen = nullptr;
    CBrush* brush = nullptr;
    CPen defaultPen{PS_SOLID, 1, RGB(0, 0, 0)};
    CBrush defaultBrush{RGB(255, 255, 255)};
};
