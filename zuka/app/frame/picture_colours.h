// The colours the pictures drawn in code have in common: the command images and the trees' images of
// the customise pages.
#pragma once

#include <QColor>

inline const QColor kInk(0, 0, 0);
inline const QColor kPaper(255, 255, 255);
inline const QColor kShade(128, 128, 128);
inline const QColor kRed(200, 0, 0);
inline const QColor kGreen(0, 140, 0);
