// The outline pane's resources, drawn in code: bitmap 164 (the tree's node images, 16 × 16 each,
// blue transparent), bitmap 115 (the caption buttons' icons, 13 × 13 each, green transparent) and
// menu 124 (the pane's context menu, made as the popup itself).
#include <QColor>
#include <QImage>
#include <QPainter>

#include "platform/ui/commands/menu.h"
#include "platform/ui/paint/dc.h"
#include "zuka/outline/outline_bar.h"

namespace {

const QColor kInk(0, 0, 0);
const QColor kPaper(255, 255, 255);
const QColor kShade(128, 128, 128);
const QColor kFolder(224, 184, 64);
const QColor kFolderDark(160, 120, 0);
const QColor kBlue(0, 90, 200);
const QColor kRed(200, 0, 0);
const QColor kGreen(0, 140, 0);
const QColor kPurple(112, 48, 160);

void Folder(QPainter& p, int x, bool open) {
    p.fillRect(x + 1, 3, 6, 2, kFolderDark);
    p.fillRect(x + 1, 4, 14, 10, kFolderDark);
    p.fillRect(x + 2, 5, 12, 8, kFolder);
    if (open) p.fillRect(x + 3, 7, 12, 6, QColor(248, 216, 120));
}

void Page(QPainter& p, int x, const QColor& mark, bool lines) {
    p.fillRect(x + 3, 1, 10, 14, kInk);
    p.fillRect(x + 4, 2, 8, 12, kPaper);
    if (lines)
        for (int y = 4; y < 13; y += 2) p.fillRect(x + 5, y, 6, 1, kShade);
    if (mark.isValid()) p.fillRect(x + 9, 10, 4, 4, mark);
}

void Heading(QPainter& p, int x, const QColor& c, bool selected) {
    p.fillRect(x + 4, 4, 8, 8, selected ? kInk : c);
    p.fillRect(x + 5, 5, 6, 6, selected ? c : kPaper);
    p.fillRect(x + 7, 7, 2, 2, selected ? kPaper : c);
}

void Glyph(QPainter& p, int x, int kind) {
    p.setPen(kInk);
    switch (kind) {
    case 0:  // hide: a cross
        p.drawLine(x + 3, 3, x + 9, 9);
        p.drawLine(x + 9, 3, x + 3, 9);
        break;
    case 1:  // toggle of a bar up a side: a box with its bar at the top
    case 2:  // toggle of a bar along a side: the bar at the left
        p.drawRect(x + 2, 2, 8, 8);
        if (kind == 1) p.fillRect(x + 2, 2, 9, 3, kInk);
        else p.fillRect(x + 2, 2, 3, 9, kInk);
        break;
    case 3:  // expand all: a plus
        p.fillRect(x + 2, 6, 9, 1, kInk);
        p.fillRect(x + 6, 2, 1, 9, kInk);
        break;
    case 4:  // fold: a minus
        p.fillRect(x + 2, 6, 9, 1, kInk);
        break;
    default:  // analyse: three lines of a tree
        p.fillRect(x + 2, 2, 5, 2, kInk);
        p.fillRect(x + 5, 6, 6, 2, kBlue);
        p.fillRect(x + 5, 10, 6, 2, kBlue);
        p.fillRect(x + 3, 4, 1, 7, kShade);
        break;
    }
}

BOOL FillStrip(CBitmap& strip, int width, int height, const QColor& mask, void (*draw)(QPainter&)) {
    if (!strip.CreateCompatibleBitmap(nullptr, width, height)) return FALSE;
    QImage* image = strip.image();
    if (!image) return FALSE;
    image->fill(mask);
    QPainter p(image);
    p.setRenderHint(QPainter::Antialiasing, false);
    draw(p);
    return TRUE;
}

}  // namespace

BOOL LoadOutlineImages(CBitmap& strip) {
    return FillStrip(strip, 16 * 16, 16, QColor(0, 0, 255), [](QPainter& p) {
        Folder(p, 0, true);         // 0 folder, selected (open)
        Folder(p, 16, false);       // 1 folder
        Page(p, 32, QColor(), true);        // 2 document
        Page(p, 48, kBlue, true);           // 3 document, selected
        Heading(p, 64, kGreen, false);      // 4 heading
        Heading(p, 80, kGreen, true);       // 5 heading, selected
        Heading(p, 96, kPurple, false);     // 6 class
        Heading(p, 112, kPurple, true);     // 7 class, selected
        Page(p, 128, kRed, true);           // 8 modified document
        Page(p, 144, kRed, false);          // 9 modified, selected
        Page(p, 160, kShade, false);        // 10 special document
        Page(p, 176, kBlue, false);         // 11 special, selected
        Page(p, 192, QColor(), false);      // 12 plain page
        Page(p, 208, kRed, false);          // 13 plain page, modified
        Page(p, 224, QColor(), true);       // 14 lined page
        Page(p, 240, kRed, true);           // 15 lined page, modified
    });
}

BOOL LoadOutlineButtonImages(CBitmap& strip) {
    return FillStrip(strip, 13 * 6, 13, QColor(0, 255, 0), [](QPainter& p) {
        for (int i = 0; i < 6; ++i) Glyph(p, i * 13, i);
    });
}

namespace {
constexpr MenuTextRow kOutlineMenuRows[] = {
    {33198, "\xb1\xb3\xc4\xd7\xb2\xdd\x89\xf0\x90\xcd\ta"},                   // ｱｳﾄﾗｲﾝ解析\ta
    {33250, "\xb1\xb3\xc4\xd7\xb2\xdd\x89\xf0\x90\xcd\x89\xf0\x8f\x9c\tA"},   // ｱｳﾄﾗｲﾝ解析解除\tA
    {0, nullptr},
    {33116, "\x91\x53\x82\xc4\x93\x57\x8a\x4a\tE"},                           // 全て展開\tE
    {33117, "\x90\xdc\x82\xe8\x8f\xf4\x82\xdd\tc"},                           // 折り畳み\tc
    {33187, "\xd8\xc5\xdd\xca\xde\tr"},                                       // ﾘﾅﾝﾊﾞ\tr
    {0, nullptr},
    {33210, "&grep"},
    {33218, "explorer"},
    {0, nullptr},
    {33202, "\xcc\xa7\xb2\xd9\x82\xf0\x95\xc2\x82\xb6\x82\xe9\tx"},           // ﾌｧｲﾙを閉じる\tx
    {33203, "\xcc\xa7\xb2\xd9\x82\xf0\x8f\xe3\x8f\x91\x82\xab\x95\xdb\x91\xb6"},  // ﾌｧｲﾙを上書き保存
    {33205, "\xcc\xa7\xb2\xd9\x82\xf0\x95\xdb\x91\xb6\x81\x45\x95\xc2\x82\xb6\x82\xe9"},  // ﾌｧｲﾙを保存・閉じる
    {0, nullptr},
    {33216, "\xcc\xa7\xb2\xd9\x96\xbc\x82\xf0\xba\xcb\xdf\xb0"},              // ﾌｧｲﾙ名をｺﾋﾟｰ
    {33217, "\xcc\xd9\xca\xdf\xbd\x96\xbc\x82\xf0\xba\xcb\xdf\xb0"},          // ﾌﾙﾊﾟｽ名をｺﾋﾟｰ
    {0, nullptr},
    {33186, "\xcc\xdf\xdb\xca\xdf\xc3\xa8"},                                  // ﾌﾟﾛﾊﾟﾃｨ
};
}  // namespace

BOOL LoadOutlineMenu(CMenu& menu) {
    return menu.CreatePopupFromRows(kOutlineMenuRows, std::size(kOutlineMenuRows));
}
