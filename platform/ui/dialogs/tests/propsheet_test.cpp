// Property sheets: pages made when first shown, the page that was active kept across runs, a page
// that refuses to be left, and the buttons of a sheet without Apply.
#include <set>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include "dialog_templates.h"
#include "platform/base/testhooks.h"
#include "platform/ui/dialogs/ddx.h"
#include "platform/ui/dialogs/propsheet.h"
#include "platform/ui/tests/wnd_support.h"

namespace {

using namespace test_templates;

class NumberPage : public CPropertyPage {
public:
    NumberPage() : CPropertyPage(kPageC) {}
    int m_value = 5;
    int oks = 0;
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Text(dx, 2021, m_value);
        DDV_MinMaxInt(dx, m_value, 1, 9);
    }
    void OnOK() override { ++oks; }
};

class CheckPage : public CPropertyPage {
public:
    explicit CheckPage(const DlgTemplate& t) : CPropertyPage(t) {}
    int inits = 0;
    int oks = 0;
    BOOL OnInitDialog() override {
        ++inits;
        return CPropertyPage::OnInitDialog();
    }
    void OnOK() override { ++oks; }
};

// As the system's sheets do it: the opener's index is applied on opening and stored on destruction.
class Sheet : public CPropertySheet {
public:
    Sheet() : CPropertySheet("Sheet") {
        AddPage(&a);
        AddPage(&b);
        AddPage(&c);
        m_psh.dwFlags |= PSH_NOAPPLYNOW;
    }
    CheckPage a{kPageA}, b{kPageB};
    NumberPage c;
    int m_activeIndex = 0;
    int openedOn = -1;
    int helpOn = -1;
    BOOL OnInitDialog() override {
        CPropertySheet::OnInitDialog();
        SetActivePage(m_activeIndex);
        openedOn = GetActiveIndex();
        return TRUE;
    }
    BOOL DestroyWindow() override {
        m_activeIndex = GetActiveIndex();
        return CPropertySheet::DestroyWindow();
    }
    void OnHelp() override { helpOn = GetActiveIndex(); }
    QTabWidget* tabs() { return GetWidget()->findChild<QTabWidget*>(); }
    void press(int id) { static_cast<QAbstractButton*>(GetDlgItem(id)->GetInputWidget())->click(); }
};

TEST(PropertySheet, ReopensOnThePageThatWasActive) {
    int remembered = 0;  // the opener's process-wide index
    {
        Sheet sheet;
        sheet.m_activeIndex = remembered;
        QTimer::singleShot(0, [&] {
            sheet.tabs()->setCurrentIndex(1);  // the user picks the second tab
            sheet.press(IDCANCEL);
        });
        EXPECT_EQ(sheet.DoModal(), IDCANCEL);
        EXPECT_EQ(sheet.openedOn, 0);
        remembered = sheet.m_activeIndex;
    }
    EXPECT_EQ(remembered, 1) << "Cancel keeps the index too";

    Sheet again;
    again.m_activeIndex = remembered;
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(again.tabs()->currentIndex(), 1);
        EXPECT_EQ(again.GetDlgItem(ID_APPLY_NOW), nullptr) << "the sheet has no Apply button";
        again.press(IDHELP);
        again.press(IDOK);
    });
    EXPECT_EQ(again.DoModal(), IDOK);
    EXPECT_EQ(again.openedOn, 1);
    EXPECT_EQ(again.helpOn, 1);
    // The sheet starts on its first page and then turns to the remembered one: those two were made and
    // take part in OK; the page never shown keeps its members untouched.
    EXPECT_EQ(again.a.inits, 1);
    EXPECT_EQ(again.a.oks, 1);
    EXPECT_EQ(again.b.inits, 1);
    EXPECT_EQ(again.b.oks, 1);
    EXPECT_EQ(again.c.oks, 0);
    EXPECT_EQ(again.m_activeIndex, 1);
}

// Alt and a letter in a page: the page's controls have their mnemonics as the sheet's own buttons do,
// and the letter is typed nowhere.
TEST(PropertySheet, MnemonicsReachThePagesControls) {
    static constexpr DlgControl controls[] = {{2101, CtlKind::Edit, "&Name", 0, 0}, {2102, CtlKind::Check, "&Wrap", 0, 0}};
    static const DlgTemplate page{5001, "Keys", controls};
    struct KeySheet : CPropertySheet {
        KeySheet() : CPropertySheet("Keys") { AddPage(&p); }
        CheckPage p{page};
    } sheet;
    std::string name;
    int wrapped = -1, focusAfterName = 0;
    QTimer::singleShot(0, [&] {
        auto alt = [&](int key, const char* text) {
            QWidget* focus = sheet.GetWidget()->focusWidget();
            ASSERT_NE(focus, nullptr);
            sendKey(focus, QEvent::KeyPress, key, Qt::AltModifier, text);
            sendKey(focus, QEvent::KeyRelease, key, Qt::AltModifier, QString());
        };
        sheet.p.GotoDlgCtrl(sheet.p.GetDlgItem(2101));
        alt(Qt::Key_W, "w");
        wrapped = static_cast<int>(sheet.p.IsDlgButtonChecked(2102));
        alt(Qt::Key_N, "n");
        focusAfterName = sheet.p.GetFocusedControlId();
        sheet.p.GetDlgItemText(2101, name);
        QTimer::singleShot(0, [&] { sheet.EndDialog(IDCANCEL); });
    });
    sheet.DoModal();
    EXPECT_EQ(wrapped, static_cast<int>(BST_CHECKED));
    EXPECT_EQ(focusAfterName, 2101);
    EXPECT_EQ(name, "");
}

TEST(PropertySheet, PageWithBadDataCannotBeLeft) {
    CScriptedHooks hooks;
    Sheet sheet;
    sheet.m_activeIndex = 2;
    int stayedOn = -1;
    QTimer::singleShot(0, [&] {
        sheet.c.SetDlgItemText(2021, "12");
        sheet.tabs()->setCurrentIndex(0);
        stayedOn = sheet.GetActiveIndex();
        sheet.press(IDOK);  // refused as well
        sheet.c.SetDlgItemText(2021, "7");
        sheet.press(IDOK);
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_EQ(stayedOn, 2);
    EXPECT_EQ(hooks.MessageBoxes().size(), 2u);
    EXPECT_EQ(sheet.c.m_value, 7);
    EXPECT_EQ(sheet.c.oks, 1);
}

// A sheet opens at the size its first page gives it: the page is laid out before the sheet shows, so
// the window the user sees first is the window that stays, never a small one that grows a moment later.
TEST(PropertySheet, OpensAtTheSizeOfItsFirstPageWithoutGrowingAfterItShows) {
    static std::vector<DlgControl> rows;
    if (rows.empty())
        for (int i = 0; i < 14; ++i) rows.push_back({5000 + i, CtlKind::Check, "A choice of the first page", 0, 0});
    static const DlgTemplate page{5099, "First", rows};
    struct Watch : QObject {
        QSize shown;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Show) shown = static_cast<QWidget*>(o)->size();
            return false;
        }
    } watch;
    struct Opening : CPropertySheet {
        Opening(const DlgTemplate& t, Watch* watch) : CPropertySheet("Opening"), p(t), w(watch) {
            AddPage(&p);
            m_psh.dwFlags |= PSH_NOAPPLYNOW;
        }
        BOOL OnInitDialog() override {
            GetWidget()->installEventFilter(w);
            return CPropertySheet::OnInitDialog();
        }
        CheckPage p;
        Watch* w;
    } sheet(page, &watch);
    QSize settled;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(100, [&] {
            settled = sheet.GetWidget()->size();
            sheet.EndDialog(IDCANCEL);
        });
    });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    ASSERT_TRUE(watch.shown.isValid());
    EXPECT_EQ(watch.shown, settled);
    EXPECT_GE(watch.shown.height(), 14 * QFontMetrics(QApplication::font()).height());
}

// A page whose template gives its size in dialog units is that size in the dialog font (a quarter of
// the average character width across, an eighth of the font's height down): the sheet is sized from the
// largest page, and a page's controls that need more room than its size gives scroll inside the page.
TEST(PropertySheet, PagesWithADialogUnitSizeAreThatSizeAndScrollWhatDoesNotFit) {
    static std::vector<DlgControl> many, few;
    if (many.empty()) {
        for (int i = 0; i < 40; ++i) many.push_back({5100 + i, CtlKind::Check, "Many", 0, 0});
        few.push_back({5200, CtlKind::Check, "Few", 0, 0});
    }
    static const DlgTemplate tall{5198, "Tall", many, 180, 120};
    static const DlgTemplate wide{5199, "Wide", few, 240, 60};
    struct Sized : CPropertySheet {
        Sized() : CPropertySheet("Sized") {
            AddPage(&a);
            AddPage(&b);
        }
        CheckPage a{tall}, b{wide};
        QTabWidget* tabs() { return GetWidget()->findChild<QTabWidget*>(); }
        void press(int id) { static_cast<QAbstractButton*>(GetDlgItem(id)->GetInputWidget())->click(); }
    } sheet;
    // The dialog font's base units, measured as the window system measures them.
    const QFontMetrics fm(QApplication::font());
    const int baseX = (fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 + 1) / 2;
    const int baseY = fm.height();
    auto px = [](int units, int base, int per) { return (units * base + per / 2) / per; };
    QTimer::singleShot(0, [&] {
        RECT r{0, 0, 180, 120};
        sheet.a.MapDialogRect(&r);
        EXPECT_EQ(r.right, px(180, baseX, 4));
        EXPECT_EQ(r.bottom, px(120, baseY, 8));
        QWidget* page = sheet.a.GetWidget();
        EXPECT_EQ(page->size(), QSize(px(180, baseX, 4), px(120, baseY, 8)));
        auto* area = page->findChild<QScrollArea*>();
        ASSERT_NE(area, nullptr) << "forty rows need more than 120 units";
        EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
        sheet.tabs()->setCurrentIndex(1);
        QCoreApplication::processEvents();
        QWidget* second = sheet.b.GetWidget();
        EXPECT_EQ(second->size(), QSize(px(240, baseX, 4), px(60, baseY, 8)));
        EXPECT_EQ(second->findChild<QScrollArea*>(), nullptr) << "one row fits";
        // The sheet holds the widest and the tallest page.
        EXPECT_GE(sheet.tabs()->currentWidget()->width(), px(240, baseX, 4));
        EXPECT_GE(sheet.tabs()->currentWidget()->height(), px(120, baseY, 8));
        sheet.press(IDCANCEL);
    });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
}

// A sheet opens at the size of its largest page, the pages not yet made measured from their templates,
// and keeps that size as the pages are shown; a short page keeps its own height at the top of its tab,
// never stretched to the tallest one's. A page taller than the screen sets its rows in columns, so the
// sheet fits the screen without scrolling.
TEST(PropertySheet, OpensAtItsLargestPageSizeAndEachPageKeepsItsOwnLayout) {
    static std::vector<DlgControl> shortRows, tallRows, wideRows, hugeRows;
    if (shortRows.empty()) {
        for (int i = 0; i < 2; ++i) shortRows.push_back({5300 + i, CtlKind::Check, "Short", 0, 0});
        for (int i = 0; i < 12; ++i) tallRows.push_back({5320 + i, CtlKind::Check, "Tall", 0, 0});
        wideRows.push_back({5340, CtlKind::Check, "A choice whose label is much wider than any other of the sheet", 0, 0});
        for (int i = 0; i < 80; ++i) hugeRows.push_back({5400 + i, CtlKind::Check, "Huge", 0, 0});
    }
    static const DlgTemplate shortPage{5396, "Short", shortRows}, tallPage{5397, "Tall", tallRows},
        widePage{5398, "Wide", wideRows}, hugePage{5399, "Huge", hugeRows};
    struct Measured : CPropertySheet {
        explicit Measured(bool huge) : CPropertySheet("Measured"), d(huge ? hugePage : widePage) {
            AddPage(&a);
            AddPage(&b);
            AddPage(&c);
            AddPage(&d);
            m_psh.dwFlags |= PSH_NOAPPLYNOW;
        }
        CheckPage a{shortPage}, b{tallPage}, c{widePage}, d;
        QTabWidget* tabs() { return GetWidget()->findChild<QTabWidget*>(); }
    };
    {
        Measured sheet(false);
        std::vector<QSize> sizes;
        int shortHeight = -1, shortHint = -2;
        QTimer::singleShot(0, [&] {
            sizes.push_back(sheet.GetWidget()->size());
            for (int page : {1, 2, 0}) {
                sheet.tabs()->setCurrentIndex(page);
                QCoreApplication::processEvents();
                sizes.push_back(sheet.GetWidget()->size());
            }
            shortHeight = sheet.a.GetWidget()->height();
            shortHint = sheet.a.GetWidget()->sizeHint().height();
            sheet.EndDialog(IDCANCEL);
        });
        EXPECT_EQ(sheet.DoModal(), IDCANCEL);
        ASSERT_EQ(sizes.size(), 4u);
        for (const QSize& size : sizes) EXPECT_EQ(size, sizes[0]);
        EXPECT_EQ(shortHeight, shortHint) << "the short page is not stretched to the tall one's height";
        EXPECT_EQ(sheet.c.inits, 1);
        EXPECT_EQ(sheet.d.inits, 0) << "a page never shown is not made";
    }
    Measured sheet(true);
    QSize room, size;
    bool scrolls = true;
    QTimer::singleShot(0, [&] {
        sheet.tabs()->setCurrentIndex(3);
        QCoreApplication::processEvents();
        room = sheet.GetWidget()->screen()->availableGeometry().size();
        size = sheet.GetWidget()->frameGeometry().size();
        scrolls = sheet.GetWidget()->findChild<QScrollArea*>() != nullptr;
        sheet.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    EXPECT_LE(size.height(), room.height());
    EXPECT_LE(size.width(), room.width());
    EXPECT_FALSE(scrolls) << "eighty rows in columns fit the screen";
}

// Where a widget lies in another that holds it.
QRect placeIn(const QWidget* w, const QWidget* ancestor) { return QRect(w->mapTo(ancestor, QPoint(0, 0)), w->size()); }

// A page too tall for the screen is set denser and in columns: a label and the one-line field after it
// share a row, as do a choice whose label ends in a colon and its edit; a group box taller than a column
// sets its own rows in columns; a label alone on its row heads the same column as the row it names; and
// the page is shown whole, every control inside its tab and its box, nothing to scroll, the sheet inside
// the screen and no wider than it. A page that fits keeps its rows as they are.
TEST(PropertySheet, APageTooTallForTheScreenIsSetDenserAndInColumnsAndShownWhole) {
    constexpr int kLabel = 5600, kField = 5700, kBox = 5800, kOther = 5900;
    struct Case {
        const char* what;
        std::vector<DlgControl> controls;
        // Pairs of a label and its field that share a row (true) or stand one above the other (false).
        bool sideBySide;
        int pairs;
    };
    auto pairsOf = [](int count, CtlKind label, const char* text, CtlKind field, int group) {
        std::vector<DlgControl> rows;
        for (int i = 0; i < count; ++i) {
            rows.push_back({kLabel + i, label, text, group, 0});
            rows.push_back({kField + i, field, nullptr, group, 0});
        }
        return rows;
    };
    std::vector<Case> cases;
    cases.push_back({"labels and the buttons they name", pairsOf(30, CtlKind::Static, "Colour", CtlKind::OwnerDraw, 0),
                     true, 30});
    cases.push_back({"choices ending in a colon and their edits",
                     pairsOf(30, CtlKind::Radio, "Size\x81\x46" /* Size： */, CtlKind::Edit, 0), true, 30});
    {
        // A few rows before them: a split that leaves a label at the foot of a column and its tree
        // at the head of the next would make the columns lowest.
        std::vector<DlgControl> rows;
        for (int i = 0; i < 3; ++i) rows.push_back({kOther + i, CtlKind::Check, "Other", 0, 0});
        for (const DlgControl& c : pairsOf(3, CtlKind::Static, "Tree", CtlKind::Tree, 0)) rows.push_back(c);
        cases.push_back({"labels above the trees they name", rows, false, 3});
    }
    cases.push_back({"a short page", pairsOf(3, CtlKind::Static, "Colour", CtlKind::OwnerDraw, 0), false, 3});
    {
        // A box of many rows among a few rows of the page itself.
        std::vector<DlgControl> rows{{kBox, CtlKind::GroupBox, "Box", 0, 0}};
        for (const DlgControl& c : pairsOf(40, CtlKind::Static, "Colour", CtlKind::OwnerDraw, kBox)) rows.push_back(c);
        for (int i = 0; i < 6; ++i) rows.push_back({kOther + i, CtlKind::Check, "Other", 0, 0});
        cases.push_back({"a box taller than the screen", rows, true, 40});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DlgTemplate page{5599, "Page", c.controls};
        const DlgTemplate other{5598, "Other", std::span<const DlgControl>(c.controls).first(2)};
        struct Tall : CPropertySheet {
            Tall(const DlgTemplate& t, const DlgTemplate& o) : CPropertySheet("Tall"), p(t), q(o) {
                AddPage(&q);
                AddPage(&p);
                m_psh.dwFlags |= PSH_NOAPPLYNOW;
            }
            CheckPage p, q;
            QTabWidget* tabs() { return GetWidget()->findChild<QTabWidget*>(); }
        } sheet(page, other);
        QSize opened, shown;
        QRect frame, screen;
        bool scrolls = true;
        std::vector<std::string> cut;
        std::set<int> columns;
        int together = 0, apart = 0;
        QTimer::singleShot(0, [&] {
            opened = sheet.GetWidget()->size();
            sheet.tabs()->setCurrentIndex(1);
            QCoreApplication::processEvents();
            shown = sheet.GetWidget()->size();
            frame = sheet.GetWidget()->frameGeometry();
            screen = sheet.GetWidget()->screen()->availableGeometry();
            scrolls = sheet.GetWidget()->findChild<QScrollArea*>() != nullptr;
            QWidget* tab = sheet.tabs()->currentWidget();
            for (const DlgControl& d : c.controls) {
                QWidget* w = sheet.p.GetDlgItem(d.id)->GetWidget();
                QWidget* holder = d.group ? sheet.p.GetDlgItem(d.group)->GetWidget() : tab;
                if (!placeIn(holder, tab).contains(placeIn(w, tab)) || !tab->rect().contains(placeIn(w, tab)))
                    cut.push_back(std::to_string(d.id));
            }
            for (int i = 0; i < c.pairs; ++i) {
                const QRect label = placeIn(sheet.p.GetDlgItem(kLabel + i)->GetWidget(), tab);
                const QRect field = placeIn(sheet.p.GetDlgItem(kField + i)->GetWidget(), tab);
                columns.insert(field.left());
                if (label.right() < field.left() && label.center().y() == field.center().y()) ++together;
                // One above the other: the label heads the field's column, just above it.
                if (label.left() == field.left() && label.bottom() < field.top() && field.top() - label.bottom() < 20)
                    ++apart;
            }
            sheet.EndDialog(IDCANCEL);
        });
        EXPECT_EQ(sheet.DoModal(), IDCANCEL);
        EXPECT_EQ(shown, opened) << "the page shown is the page measured";
        EXPECT_FALSE(scrolls);
        EXPECT_TRUE(screen.contains(frame)) << frame.width() << "x" << frame.height();
        EXPECT_EQ(cut, std::vector<std::string>{}) << "controls cut off";
        EXPECT_EQ(c.sideBySide ? together : apart, c.pairs);
        if (c.pairs > 20) {
            EXPECT_GT(columns.size(), 1u) << "so many rows need columns";
        }
    }
}

// A control whose template gives it a size is that size in dialog units, and a page that fills it with
// a window of its own when it is made leaves the sheet at the size measured from its template.
TEST(PropertySheet, AControlOfATemplateSizeKeepsTheRoomTheSheetMeasuredForIt) {
    constexpr int kHolder = 5950;
    static const DlgControl controls[] = {
        {-1, CtlKind::Static, "Place", 0, 0},
        {kHolder, CtlKind::Static, nullptr, 0, 0, 160, 120},
        {5951, CtlKind::Check, "After", 0, 0},
    };
    static const DlgTemplate holderPage{5949, "Holder", controls};
    struct Filling : CPropertyPage {
        Filling() : CPropertyPage(holderPage) {}
        CWnd child;
        QSize room;
        BOOL OnInitDialog() override {
            CPropertyPage::OnInitDialog();
            // As a page puts a window of its own into its place-holder: in the room the template gives.
            CDlgCtrl* holder = GetDlgItem(kHolder);
            room = holder->GetWidget()->size();
            child.Create("", RECT{0, 0, room.width(), room.height()}, holder);
            child.ShowWindow(SW_SHOW);
            return TRUE;
        }
    };
    struct Sheet2 : CPropertySheet {
        Sheet2() : CPropertySheet("Holder") {
            AddPage(&a);
            AddPage(&b);
            m_psh.dwFlags |= PSH_NOAPPLYNOW;
        }
        CheckPage a{kPageA};
        Filling b;
        QTabWidget* tabs() { return GetWidget()->findChild<QTabWidget*>(); }
    } sheet;
    QSize opened, shown, given;
    QTimer::singleShot(0, [&] {
        opened = sheet.GetWidget()->size();
        sheet.tabs()->setCurrentIndex(1);
        QCoreApplication::processEvents();
        shown = sheet.GetWidget()->size();
        RECT r{0, 0, 160, 120};
        sheet.b.MapDialogRect(&r);
        given = QSize(r.right, r.bottom);
        sheet.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    EXPECT_EQ(sheet.b.room, given);
    EXPECT_EQ(shown, opened);
}

}  // namespace
