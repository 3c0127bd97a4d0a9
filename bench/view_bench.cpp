// The editor view under Qt's offscreen platform as the view benchmarks use it (view_bench.h): the
// application state set up and taken down, and documents opened in views of a chosen file type.
#include "view_bench.h"

#include <string>

#include <QCoreApplication>
#include <QWidget>

#include "zuka/view/child_frame.h"
#include "zuka/view/view_services.h"

namespace bench {

// The second pass takes events that the first one posted.
void PumpViews() {
    for (int i = 0; i < 2; ++i) QCoreApplication::processEvents();
}

// The application state gets pointers to this object's own options and types, so the object must
// live until Stop resets that state. After a false return the main window may already exist; Stop
// copes with that.
bool ViewWorld::Start(CWinApp& app) {
    CZukaAppState& state = ZukaApp();
    state.options = &options;
    state.types = &types;
    options.BuildKinsokuTables();
    main = new CMDIFrameWnd;
    if (!main->LoadFrame(0, WS_OVERLAPPEDWINDOW, nullptr, nullptr)) return false;
    main->MoveWindow(0, 0, 1000, 800);
    main->ShowWindow(SW_SHOW);
    app.m_pMainWnd = main;
    tmpl = std::make_unique<CMultiDocTemplate>(
        "\nZuka\nZuka", [] { return new CZukaDoc; }, [] { return new CChildFrame; }, [] { return new CZukaView; });
    return true;
}

// The type is changed in place, so call this before opening documents under that name.
CTypeProp* ViewWorld::PlainType(const char* name) {
    std::string n = name;
    CTypeProp* type = types.GetTypeProp(n, true);
    if (!type) return nullptr;
    type->charCode = kCharCodeSjis;
    type->option &= ~(kTypeOptRuler | kTypeOptLineNumbers | kTypeOptLayout | kTypeOptWrapAtWindow);
    return type;
}

CZukaView* ViewWorld::Open(const char* path, const OpenAs& as) {
    CZukaAppState& state = ZukaApp();
    // Both settings hold for this one open and are put back before the result is looked at, so a
    // failed open leaves nothing behind for the next.
    state.forcedTypeName = as.typeName;
    state.noDelayedRead = as.wholeRead;
    CDocument* doc = tmpl->OpenDocumentFile(path);
    state.forcedTypeName.clear();
    state.noDelayedRead = false;
    if (!doc) return nullptr;
    // The new frame is handled by the loop before it is looked up as the active one.
    PumpViews();
    auto* frame = dynamic_cast<CChildFrame*>(main->MDIGetActive());
    CZukaView* view = frame ? dynamic_cast<CZukaView*>(frame->GetActiveView()) : nullptr;
    if (!view) return nullptr;
    frame->MDIMaximize();
    if (as.focus) {
        view->GetWidget()->activateWindow();
        view->SetFocus();
    }
    PumpViews();
    ZukaViewApp().activeView = view;
    return view;
}

// Documents close while the template, the main window and the options still exist; the shared
// state is reset last. The null tests let it run after a failed Start.
void ViewWorld::Stop(CWinApp& app) {
    if (tmpl) {
        for (CDocument* doc : tmpl->GetDocuments()) doc->SetModifiedFlag(FALSE);
        tmpl->CloseAllDocuments();
    }
    tmpl.reset();
    app.m_pMainWnd = nullptr;
    if (main) main->DestroyWindow();
    main = nullptr;
    ZukaViewApp() = CViewAppState{};
    ZukaApp() = CZukaAppState{};
}

}  // namespace bench
