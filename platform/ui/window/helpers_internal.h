// Small helpers the parts of platform/ui share: conversions between the window system's values and
// Qt's (Shift-JIS text and paths, rectangles whose right and bottom lie outside) and the test for Qt's
// thread.
#pragma once

#include <string>
#include <string_view>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRect>
#include <QString>
#include <QThread>

#include "platform/base/osboundary.h"
#include "platform/base/types.h"
#include "zkutil/zkutil.h"

namespace ui_internal {

// Whether the caller runs on the thread of Qt's application, the only one that may touch its objects.
inline bool onUiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Shift-JIS text as the window system shows it; a name carried in the escaped form of names shows its
// own characters.
inline QString unicodeOf(std::string_view sjis) {
    if (const std::string text(sjis); HoldsEscapes(text)) return QString::fromStdString(ShownNameUtf8(text));
    std::u16string units;
    zk::sjisToUtf16(sjis.data(), sjis.size(), units);
    return QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));
}

// A Shift-JIS name proposed in a file dialog, as Qt's text holds it. A last component that is not UTF-8
// is given as shown, which the dialog takes for that entry of its folder; a path through a folder that
// is not UTF-8 is no name the dialog can show, and empty, so that the name box never names another file.
inline QString proposedNameOf(const std::string& sjis) {
    std::string os;
    if (sjis.empty() || !SjisToOs(sjis, os)) return QString();
    const size_t slash = os.rfind('/');
    if (!IsUtf8(slash == std::string::npos ? std::string() : os.substr(0, slash))) return QString();
    if (IsUtf8(os)) return QString::fromStdString(os);
    return QString::fromStdString(os.substr(0, slash + 1) + ShownNameUtf8(sjis.substr(sjis.rfind('/') + 1)));
}

// A path the window system chose (a file dialog, a drop) as the system's bytes, in Shift-JIS; false with
// a message where Qt's text lost bytes of the name (they show as U+FFFD), so that the choice never
// becomes another name.
inline bool sjisOfChosenPath(const QString& path, std::string& sjis, std::string& error) {
    const std::string os = QFile::encodeName(path).toStdString();
    if (path.contains(QChar(0xFFFD)) && !QFileInfo::exists(path)) {
        error = NameRefusedMessage(os);
        return false;
    }
    return OsToSjis(os, sjis, &error);
}

inline QRect qrectOf(const RECT& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)); }

// An empty rectangle becomes the empty one at the origin.
inline RECT rectOf(const QRect& r) {
    return r.isEmpty() ? RECT{0, 0, 0, 0} : RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

}  // namespace ui_internal
