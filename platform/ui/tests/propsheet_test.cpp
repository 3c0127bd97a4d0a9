// Property sheets: pages made when first shown, the page that was active kept across runs, a page
// that refuses to be left, and the buttons of a sheet without Apply.
#include <QAbstractButton>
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

}  // namespace
