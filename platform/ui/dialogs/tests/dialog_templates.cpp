// The platform's own test templates (dialog_templates.h): the rows of the dialog with every kind of
// control and of the three small pages.
#include "dialog_templates.h"

namespace test_templates {

namespace {

// Row order matters: the group box comes before the radios that name it, and kCountSpin follows
// kCount, the buddy that shows its position. CTL_GROUP on kLayout starts the radio group, so
// m_kind 0 is kLayout and 1 is kLogical. Tab from kTitle must reach IDOK, so no focusable row may
// come between them.
constexpr DlgControl kFullControls[] = {
    {-1, CtlKind::Static, "\x8d\x73\x94\xd4\x8d\x86\x81\x46" /* 行番号： */, 0, 0},
    {kLine, CtlKind::Edit, nullptr, 0, CTL_NUMBER},
    {kKindBox, CtlKind::GroupBox, "\x8e\x77\x92\xe8" /* 指定 */, 0, 0},
    {kLayout, CtlKind::Radio, "\x83\x8c\x83\x43\x83\x41\x83\x45\x83\x67" /* レイアウト */, kKindBox, CTL_GROUP},
    {kLogical, CtlKind::Radio, "\x98\x5f\x97\x9d" /* 論理 */, kKindBox, 0},
    {kWrap, CtlKind::Check, "&Wrap", 0, CTL_GROUP},
    {kCodes, CtlKind::Combo, "Code", 0, CTL_DROPDOWNLIST},
    {kNames, CtlKind::Combo, "Name", 0, CTL_DROPDOWN},
    {kFiles, CtlKind::List, nullptr, 0, CTL_MULTISEL},
    {kTypes, CtlKind::List, nullptr, 0, 0},
    {kOutline, CtlKind::Tree, nullptr, 0, 0},
    {kHits, CtlKind::Report, nullptr, 0, 0},
    {kCount, CtlKind::Edit, nullptr, 0, CTL_NUMBER},
    {kCountSpin, CtlKind::Spin, nullptr, 0, CTL_AUTOBUDDY},
    {kZoom, CtlKind::Slider, "Zoom", 0, 0},
    {kSwatch, CtlKind::OwnerDraw, nullptr, 0, 0},
    {kTitle, CtlKind::Edit, "Title", 0, 0},
    {IDOK, CtlKind::Button, "OK", 0, CTL_DEFAULT},
    {IDCANCEL, CtlKind::Button, "\x83\x4c\x83\x83\x83\x93\x83\x5a\x83\x8b" /* キャンセル */, 0, 0},
};

// A single row keeps the page short enough to open without a scroll area, which the placement test
// checks.
constexpr DlgControl kPageAControls[] = {{2001, CtlKind::Check, "A", 0, 0}};
constexpr DlgControl kPageBControls[] = {{2011, CtlKind::Edit, "B", 0, 0}};
constexpr DlgControl kPageCControls[] = {{2021, CtlKind::Edit, "C", 0, CTL_NUMBER}};

}  // namespace

// The extern declarations in the header give these const objects external linkage; without that
// include they would be local here and the tests would not link.
const DlgTemplate kFullDialog{137, "\x83\x57\x83\x83\x83\x93\x83\x76" /* ジャンプ */, kFullControls};
const DlgTemplate kPageA{3001, "A", kPageAControls};
const DlgTemplate kPageB{3002, "B", kPageBControls};
const DlgTemplate kPageC{3003, "C", kPageCControls};

}  // namespace test_templates
