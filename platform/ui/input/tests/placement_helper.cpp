// A second instance for the placement test. It shows its main window and a second window, which it
// activates, prints "hwnd <hex>" for the main window, and then runs the loop:
//   prints "activated" each time the main window becomes active;
//   "state" on its input prints "state <visible> <iconic> <zoomed>" of the main window;
//   "quit" ends it.
#include <unistd.h>

#include <cstdio>
#include <string>

#include <QApplication>
#include <QSocketNotifier>

#include "platform/ui/input/placement.h"
#include "platform/ui/window/winapp.h"
#include "platform/ui/window/wnd.h"

namespace {

class MainWnd : public CWnd {
public:
    bool reporting = false;  // from the moment its handle is printed

protected:
    void OnActivate(UINT state, CWnd*, BOOL) override {
        if (reporting && state != WA_INACTIVE) {
            std::printf("activated\n");
            std::fflush(stdout);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    AfxInitUi(argc, argv);
    MainWnd main;
    CWnd other;
    if (!main.Create("main", RECT{20, 20, 220, 170}) || !other.Create("other", RECT{300, 20, 400, 120})) return 1;
    main.ShowWindow(SW_SHOW);
    other.ShowWindow(SW_SHOW);
    // The platform's own activations of the new windows come first; then the main window is inactive.
    QCoreApplication::processEvents();
    QApplication::setActiveWindow(other.GetWidget());
    main.reporting = true;
    std::printf("hwnd %08x\n", HandleToULong(main.GetSafeHwnd()));
    std::fflush(stdout);

    std::string input;
    QSocketNotifier notifier(0, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        char buf[256];
        const ssize_t n = read(0, buf, sizeof buf);
        if (n <= 0) {
            QApplication::quit();
            return;
        }
        input.append(buf, static_cast<size_t>(n));
        for (size_t nl; (nl = input.find('\n')) != std::string::npos;) {
            const std::string line = input.substr(0, nl);
            input.erase(0, nl + 1);
            if (line == "quit") QApplication::quit();
            if (line == "state") {
                const HWND h = main.GetSafeHwnd();
                std::printf("state %d %d %d\n", IsWindowVisible(h), IsIconic(h), IsZoomed(h));
                std::fflush(stdout);
            }
        }
    });
    const int code = QApplication::exec();
    other.DestroyWindow();
    main.DestroyWindow();
    return code;
}
