// The harness of the tests that drive the editor's windows as a user would (view_harness.h): the main
// frame with the editor's document template, the application state it needs, and the helpers that open
// documents and send input.
#include "zuka/view/tests/view_harness.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QWidget>
#include <cstdlib>
#include <filesystem>

#include "platform/ui/paint/dc.h"
#include "platform/base/registry.h"
#include "platform/ui/tests/wnd_support.h"
#include "zuka/text/sjis.h"
#include "zuka/settings/app_settings.h"

namespace viewtest {

// Steps through the text a character at a time by g_sjisCharSize, so a '|' byte counts as the mark
// only where a character begins. "ab|c\nd" gives the text "abc\r\nd" and the cursor {0, 2}. The
// mark itself adds nothing to the text or the offset. With several marks the last one wins.
Marked Parse(const std::string& marked) {
    Marked out;
    int line = 0, offset = 0;
    for (std::size_t i = 0; i < marked.size();) {
        const unsigned char c = static_cast<unsigned char>(marked[i]);
        if (c == '|') {
            out.cursor = TextPos{line, offset};
            ++i;
        } else if (c == '\n') {
            out.text += "\r\n";
            ++line;
            offset = 0;
            ++i;
        } else {
            // Clipped to what remains, so a lead byte at the very end of the string is taken
            // alone.
            const std::size_t size = std::min<std::size_t>(g_sjisCharSize[c], marked.size() - i);
            out.text.append(marked, i, size);
            offset += static_cast<int>(size);
            i += size;
        }
    }
    return out;
}

// The inverse of Parse, so a test can compare both ends in the same notation: line ends are
// stripped and rows joined by "\n".
std::string Where(CZukaView* view) {
    TextPos logical = view->DisplayToLogical(view->m_cursor);
    const CLineList& lines = view->GetDocument()->m_lines;
    std::string out;
    for (int line = 0; line < lines.GetLineCount(); ++line) {
        const std::string_view text = lines.GetLineText(line);
        const int length = LengthWithoutNewline(text.data(), static_cast<int>(text.size()));
        std::string row(text.substr(0, length));
        // The offset counts bytes, as in Parse. A cursor beyond the row's text is shown at its
        // end.
        if (line == logical.line) row.insert(std::min<std::size_t>(logical.offset, row.size()), "|");
        if (line) out += "\n";
        out += row;
    }
    return out;
}

// Line ends are kept here, so the result compares directly with the text of Parse, which writes CR
// LF.
std::string Text(const CLineList& lines) {
    std::string out;
    for (int line = 0; line < lines.GetLineCount(); ++line) out += lines.GetLineText(line);
    return out;
}

void Press(CZukaView* view, int key, Qt::KeyboardModifiers mods, const QString& text) {
    sendKey(view->GetWidget(), QEvent::KeyPress, key, mods, text);
    sendKey(view->GetWidget(), QEvent::KeyRelease, key, mods, QString());
}


BOOL HarnessApp::PreTranslateMessage(MSG* msg) {
    // Accelerators get the key first; one that matches is consumed and does not go on to the base
    // class. Without a main window, as early in the harness's constructor and late in its
    // destructor, this step is skipped.
    if (accelerators && m_pMainWnd && TranslateAccelerator(m_pMainWnd->m_hWnd, accelerators, msg)) return TRUE;
    return CWinApp::PreTranslateMessage(msg);
}

ViewHarness::ViewHarness() {
    CZukaAppState& state = ZukaApp();
    // The state is shared by the whole process, so each test starts by clearing what an earlier
    // one left. The pointers set next refer to members of this harness and are valid only as long
    // as it lives.
    state = CZukaAppState{};
    state.options = &options;
    state.types = &types;
    state.services = &services;
    state.delayedReads = &delayedReads;
    ZukaViewApp() = CViewAppState{};
    // The options as a first start has them: every default, from an empty hive.
    if (HKEY settings = OpenSettingsKey()) {
        options.LoadFromRegistry(settings);
        RegCloseKey(settings);
    }
    options.BuildKinsokuTables();
    // The cursor may stand after a line's last character, as outside vi command mode.
    state.state |= 0x200;
    keys = std::make_unique<CKeyAssignTable>(16);
    LoadKeyAssignTable(*keys);
    app.accelerators = CreateAcceleratorTable(keys->Entries(), keys->Count());

    main = new HarnessMainFrame;
    main->SetTitle("zuka");
    // An EXPECT, since gtest's ASSERT macros return from the function and cannot be used in a
    // constructor.
    EXPECT_TRUE(main->LoadFrame(0, WS_OVERLAPPEDWINDOW, nullptr, nullptr));
    main->MoveWindow(0, 0, 800, 600);
    main->ShowWindow(SW_SHOW);
    app.m_pMainWnd = main;
    tmpl = std::make_unique<CMultiDocTemplate>(
        "\nZuka\nZuka", [] { return new CZukaDoc; }, [] { return new CChildFrame; }, [] { return new CZukaView; });

    const char* home = std::getenv("ZUKA_HOME");
    folder = std::string(home ? home : "/tmp") + "/view-files";
    std::filesystem::create_directories(folder);
}

// Teardown order matters: documents close while their frame, options and state still exist, and
// the shared state is cleared last, before the members it points to are destroyed.
ViewHarness::~ViewHarness() {
    if (tmpl) tmpl->CloseAllDocuments();
    tmpl.reset();
    app.m_pMainWnd = nullptr;
    if (main) main->DestroyWindow();
    // Deferred deletes are sent explicitly because processEvents does not deliver them, so widgets
    // waiting for deletion go now and not during a later test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (app.accelerators) DestroyAcceleratorTable(app.accelerators);
    ZukaViewApp() = CViewAppState{};
    ZukaApp() = CZukaAppState{};
}

CTypeProp* ViewHarness::Type(const std::string& name) {
    std::string n = name;
    if (types.Contains(name)) return types.GetTypeProp(n, false);
    return types.GetTypeProp(n, true);
}

CZukaDoc* ViewHarness::Open(const std::string& text, const std::string& typeName, const std::string& fileName) {
    CTypeProp* type = Type(typeName);
    // Set before the document is opened, so the type already names Shift-JIS when the file is
    // read.
    if (type) type->charCode = kCharCodeSjis;
    const std::string path = folder + "/" + fileName;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
    // Forced for this one call only; cleared afterwards so that later opens don't inherit the
    // type.
    ZukaApp().forcedTypeName = typeName;
    auto* doc = static_cast<CZukaDoc*>(tmpl->OpenDocumentFile(path.c_str()));
    ZukaApp().forcedTypeName.clear();
    Pump();
    return doc;
}

CChildFrame* ViewHarness::ActiveFrame() const { return dynamic_cast<CChildFrame*>(main->MDIGetActive()); }

CZukaView* ViewHarness::ActiveView() const {
    CChildFrame* frame = ActiveFrame();
    return frame ? dynamic_cast<CZukaView*>(frame->GetActiveView()) : nullptr;
}

CZukaView* ViewHarness::FocusActiveView() {
    CZukaView* view = ActiveView();
    EXPECT_NE(view, nullptr);
    if (!view) return nullptr;
    view->GetWidget()->activateWindow();
    view->SetFocus();
    Pump();
    // Set after Pump, so it holds whatever the focus events did in between.
    ZukaViewApp().activeView = view;
    return view;
}

void ViewHarness::Pump() {
    // A fixed number of rounds: events posted by handlers in one round get a later one, and a
    // steady source of events cannot keep the loop running forever.
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

QImage ViewHarness::Shot(CZukaView* view) {
    Pump();
    QImage* image = BackingImageOf(view);
    // A copy, so later painting in the view leaves the returned picture unchanged; a null image
    // when the view has none.
    return image ? image->copy() : QImage();
}

std::string ViewHarness::Save(const QImage& image, const std::string& name) {
    const std::string dir = std::string(ZUKA_VIEW_SHOT_DIR) + "/screenshots";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/" + name + ".png";
    image.save(QString::fromStdString(path));
    return path;
}

}  // namespace viewtest
