// Property sheets: pages made when first shown, the page that was active kept across runs, a page
// that refuses to be left, and the buttons of a sheet without Apply.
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
#include "platform/ui/ddx.h"
#include "platform/ui/propsheet.h"
#include "wnd_support.h"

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

}  // namespace
