// The program: the application object `theApp` runs from here.
#include <cstdio>
#include <cstdlib>

#include "platform/base/registry.h"
#include "platform/ui/window/winapp.h"
#include "zuka/app/app.h"

namespace {

bool HasEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

}  // namespace

int main(int argc, char** argv) {
    // Without a window system Qt would abort with a message about plugins; say what to do instead.
    if (!HasEnvironment("DISPLAY") && !HasEnvironment("WAYLAND_DISPLAY") && !HasEnvironment("QT_QPA_PLATFORM")) {
        std::fprintf(stderr,
                     "zuka: no display (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
                     "Run it in a desktop session, or without a screen:\n"
                     "  QT_QPA_PLATFORM=offscreen %s [file...]\n",
                     argc > 0 ? argv[0] : "zuka");
        return 2;
    }
    const int code = AfxWinMain(argc, argv);
    theApp.ReleaseResources();
    // Closed before the end, so that SQLite folds its write-ahead log back into the hive and removes
    // it: left behind, the log grows with every run and the next start reads all of it back first.
    RegCloseHive();
    return code;
}

// The font library keeps its configuration cache for the process's life on purpose; what it holds at
// exit is not a leak of ours (read only by the leak checker of sanitised builds).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
