// The editor view in a main frame under Qt's offscreen platform, as the view benchmarks open it: the
// options and file types in the application state, a main frame with the view's document template,
// documents opened under a chosen type. The application object stays the benchmark's own (one per
// process, perhaps with its own accelerators).
#pragma once

#include <memory>

#include "platform/ui/frames/doctemplate.h"
#include "platform/ui/frames/frame.h"
#include "platform/ui/window/winapp.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/type_prop.h"
#include "zuka/settings/type_prop_array.h"
#include "zuka/view/view.h"

namespace bench {

// Handles the events that are queued now, and the ones they queue.
void PumpViews();

struct ViewWorld {
    CAppOptions options;
    CTypePropArray types;
    CMDIFrameWnd* main = nullptr;
    std::unique_ptr<CMultiDocTemplate> tmpl;

    // Options set before the start are kept (their tables are built here); the frame is 1000 x 800.
    bool Start(CWinApp& app);
    // A Shift-JIS type without ruler, line numbers, layout or wrapping; null when it cannot be made.
    CTypeProp* PlainType(const char* name);
    struct OpenAs {
        const char* typeName = "Plain";
        bool wholeRead = false;  // read the whole file before the view opens, no background read
        bool focus = false;      // the view's window activated and focused
    };
    // The document's view, maximised and made the active view; null when the file does not open.
    CZukaView* Open(const char* path, const OpenAs& as);
    // Every document closed unmodified, the frame destroyed, the application state emptied.
    void Stop(CWinApp& app);
};

}  // namespace bench
