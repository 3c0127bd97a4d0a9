// LOGFONT records as Qt fonts, and their metrics. The Windows face names that stored settings hold map
// to installed fonts; whether a font is fixed-pitch is decided by measuring its advances, since font
// databases often say so wrongly.
#include <cstdlib>
#include <cstring>

#include <QFontMetrics>
#include <QString>

#include "platform/base/hooks.h"
#include "platform/ui/ui_internal.h"
#include "zkutil/zkutil.h"

namespace ui_internal {

namespace {

struct FaceRow {
    const char* windowsFace;  // Shift-JIS
    const char* installed;
};

constexpr FaceRow kFaces[] = {
    {"\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e" /* ＭＳ ゴシック */, "Noto Sans Mono CJK JP"},
    {"MS Gothic", "Noto Sans Mono CJK JP"},
    {"\x82\x6c\x82\x72 \x96\xbe\x92\xa9" /* ＭＳ 明朝 */, "Noto Sans Mono CJK JP"},
    {"MS Mincho", "Noto Sans Mono CJK JP"},
    {"FixedSys", "Noto Sans Mono CJK JP"},
    {"Terminal", "Noto Sans Mono CJK JP"},
    {"Courier New", "Noto Sans Mono CJK JP"},
    {"Courier", "Noto Sans Mono CJK JP"},
    {"\x82\x6c\x82\x72 \x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e" /* ＭＳ Ｐゴシック */, "Noto Sans CJK JP"},
    {"MS PGothic", "Noto Sans CJK JP"},
    {"MS UI Gothic", "Noto Sans CJK JP"},
    {"\x83\x81\x83\x43\x83\x8a\x83\x49" /* メイリオ */, "Noto Sans CJK JP"},
    {"Meiryo", "Noto Sans CJK JP"},
    {"\x82\x6c\x82\x72 \x82\x6f\x96\xbe\x92\xa9" /* ＭＳ Ｐ明朝 */, "Noto Serif CJK JP"},
    {"MS PMincho", "Noto Serif CJK JP"},
    {"System", "Noto Sans CJK JP"},
};

// The face the record names, bounded by the field even when it lacks its terminating zero.
std::string faceOf(const LOGFONT& font) {
    return std::string(font.lfFaceName, strnlen(font.lfFaceName, LF_FACESIZE));
}


}  // namespace

bool MeasuredFixedPitch(const QFontMetrics& fm) {
    const int advance = fm.horizontalAdvance(QLatin1Char('i'));
    for (char c : {'W', 'm', '1', ' ', '.'})
        if (fm.horizontalAdvance(QLatin1Char(c)) != advance) return false;
    return advance > 0;
}

QFont FontFromLogFont(const LOGFONT& font) {
    const std::string face = faceOf(font);
    QString family;
    for (const FaceRow& row : kFaces)
        if (face == row.windowsFace) family = QString::fromLatin1(row.installed);
    if (family.isEmpty()) {
        std::u16string units;
        zk::sjisToUtf16(face.data(), face.size(), units);
        family = QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));
    }
    if (family.isEmpty())
        family = QString::fromLatin1((font.lfPitchAndFamily & 0x3) == FIXED_PITCH ? "Noto Sans Mono CJK JP"
                                                                                   : "Noto Sans CJK JP");
    QFont qfont(family);
    // A negative height is the character height, a positive one the cell height; whole pixels either way.
    const LONG height = font.lfHeight == 0 ? 16 : std::labs(font.lfHeight);
    qfont.setPixelSize(static_cast<int>(height));
    qfont.setWeight(font.lfWeight >= FW_BOLD ? QFont::Bold : QFont::Normal);
    qfont.setItalic(font.lfItalic != 0);
    qfont.setUnderline(font.lfUnderline != 0);
    qfont.setStrikeOut(font.lfStrikeOut != 0);
    qfont.setHintingPreference(QFont::PreferFullHinting);
    qfont.setStyleStrategy(QFont::NoSubpixelAntialias);
    return qfont;
}

bool FontMetricsOf(const LOGFONT& font, TEXTMETRIC& tm) {
    const QFont qfont = FontFromLogFont(font);
    const QFontMetrics fm(qfont);
    tm = TEXTMETRIC{};
    tm.tmAscent = fm.ascent();
    tm.tmDescent = fm.descent();
    if (qfont.family().contains(QLatin1String("CJK"))) {
        // The Japanese faces stored settings name have a cell exactly one em high, and the views lay
        // their rows on that pitch. The CJK faces' line metrics add a Latin line gap of almost half an
        // em, which would push every glyph out of its row; their own em box (880 above the baseline and
        // 120 below, of 1000) is the cell instead.
        tm.tmAscent = (qfont.pixelSize() * 880 + 500) / 1000;
        tm.tmDescent = qfont.pixelSize() - tm.tmAscent;
    }
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    tm.tmInternalLeading = std::max<LONG>(0, tm.tmHeight - qfont.pixelSize());
    tm.tmExternalLeading = std::max(0, fm.leading());
    const bool fixed = MeasuredFixedPitch(fm);
    tm.tmAveCharWidth = fixed ? fm.horizontalAdvance(QLatin1Char('x')) : fm.averageCharWidth();
    tm.tmMaxCharWidth = fm.maxWidth();
    tm.tmWeight = font.lfWeight >= FW_BOLD ? FW_BOLD : FW_NORMAL;
    tm.tmItalic = font.lfItalic;
    tm.tmUnderlined = font.lfUnderline;
    tm.tmStruckOut = font.lfStrikeOut;
    // As in Windows, the bit is set for a variable-pitch font.
    tm.tmPitchAndFamily = fixed ? 0 : TMPF_FIXED_PITCH;
    tm.tmCharSet = font.lfCharSet;
    return tm.tmHeight > 0;
}

}  // namespace ui_internal
