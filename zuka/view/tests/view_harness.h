// The harness of the tests that drive the editor's windows as a user would: a main frame with the
// editor's document template ({CZukaDoc, CChildFrame, CZukaView}), the accelerators of the default key
// assignments, the options, file types and services the application object will own, and helpers to
// open texts, pump the loop, type and take screenshots. Every test program that links it gets fresh
// configuration and runtime folders and Qt's offscreen platform.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <Qt>
#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/commands/menu.h"
#include "platform/ui/frames/doctemplate.h"
#include "platform/ui/frames/frame.h"
#include "platform/ui/window/winapp.h"
#include "zuka/document/delayed_read.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/key_assign.h"
#include "zuka/settings/type_prop.h"
#include "zuka/settings/type_prop_array.h"
#include "zuka/view/child_frame.h"
#include "zuka/view/view.h"
#include "zuka/view/view_services.h"

namespace viewtest {

// A text with the cursor marked by a '|' that stands as a character of its own (a trail byte 0x7C, as
// in ポ, is no mark); "\n" stands for a CR LF line end of the document.
struct Marked {
    std::string text;
    TextPos cursor;  // logical
};
Marked Parse(const std::string& marked);
// The document's text with the view's cursor (its logical position) marked, lines joined by "\n".
std::string Where(CZukaView* view);
// The lines with their line ends, as stored.
std::string Text(const CLineList& lines);
// A key pressed and let go on the view's window, as the keyboard delivers it; text goes with the press.
void Press(CZukaView* view, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString());

// Records what the view asks of the shell and answers as scripted.
class HarnessServices : public CViewServices {
public:
    int ShowMessage(const std::string& text, UINT) override {
        messages.push_back(text);
        return IDOK;
    }
    void SetStatusText(const std::string& text) override { status.push_back(text); }
    void SetIndicatorText(UINT indicator, const std::string& text) override {
        if (indicator == kIndicatorPosition) position = text;
    }
    void PostCommandToMainFrame(UINT command) override { postedCommands.push_back(command); }
    void ExecuteExCommand(CZukaView*, const std::string& command, int& result) override {
        exCommands.push_back(command);
        result = 0;
    }

    std::vector<std::string> messages, status, exCommands;
    std::vector<UINT> postedCommands;
    std::string position;
};

class HarnessApp : public CWinApp {
public:
    // Keys bound to commands become WM_COMMAND for the main frame, as the program's accelerators do.
    BOOL PreTranslateMessage(MSG* msg) override;
    HACCEL accelerators = nullptr;
};

class HarnessMainFrame : public CMDIFrameWnd {};

class ViewHarness : public ::testing::Test {
protected:
    ViewHarness();
    ~ViewHarness() override;

    // A document of the text (Shift-JIS, line ends as given) under the type of that name, opened in a
    // new document window from a file of the harness's own. The type record is made when missing.
    CZukaDoc* Open(const std::string& text, const std::string& typeName = "Default",
                   const std::string& fileName = "text.txt");
    CChildFrame* ActiveFrame() const;
    CZukaView* ActiveView() const;
    // The active view given the keyboard focus, as the application's active view; null (and a failure)
    // when there is none.
    CZukaView* FocusActiveView();
    CTypeProp* Type(const std::string& name);
    // Handles waiting messages and paints what is invalid.
    void Pump();
    // The view's backing image as it stands (after Pump).
    QImage Shot(CZukaView* view);
    // Saves a screenshot into the build folder for a person to look at; returns its path.
    std::string Save(const QImage& image, const std::string& name);

    HarnessApp app;
    CAppOptions options;
    CTypePropArray types;
    CDelayedReadTable delayedReads;
    HarnessServices services;
    HarnessMainFrame* main = nullptr;  // deletes itself
    std::unique_ptr<CMultiDocTemplate> tmpl;
    std::unique_ptr<CKeyAssignTable> keys;
    std::string folder;  // where Open writes its files
};

}  // namespace viewtest
