#include "zuka/view/tests/view_harness.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cstdlib>
#include <filesystem>

#include "platform/ui/dc.h"
#include "platform/base/registry.h"
#include "zuka/settings/app_settings.h"

namespace viewtest {

BOOL HarnessApp::PreTranslateMessage(MSG* msg) {
    if (accelerators && m_pMainWnd && TranslateAccelerator(m_pMainWnd->m_hWnd, accelerators, msg)) return TRUE;
    return CWinApp::PreTranslateMessage(msg);
}

ViewHarness::ViewHarness() {
    CZukaAppState& state = ZukaApp();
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

ViewHarness::~ViewHarness() {
    if (tmpl) tmpl->CloseAllDocuments();
    tmpl.reset();
    app.m_pMainWnd = nullptr;
    if (main) main->DestroyWindow();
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
    if (type) type->charCode = kCharCodeSjis;
    const std::string path = folder + "/" + fileName;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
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

void ViewHarness::Pump() {
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

QImage ViewHarness::Shot(CZukaView* view) {
    Pump();
    QImage* image = BackingImageOf(view);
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
