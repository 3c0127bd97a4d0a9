// Painting deferred while a batch of queued input is handled.
#pragma once

class CWnd;

// While one lives on the user-interface thread (a key string, a mapping, a register run: keys that
// are handled one after the other with nothing between them for a user to see), UpdateWindow paints
// nothing at once: what was invalidated stays invalid and is painted by the loop, once, after the
// outermost hold has ended, so that a window shows the end of the batch in one paint instead of
// every key's step. Holds nest. A modal loop entered inside a hold (a message box, a dialog) paints as
// usual, so that nothing stands half-drawn behind it.
class CDeferredPaint {
public:
    CDeferredPaint();
    ~CDeferredPaint();
    CDeferredPaint(const CDeferredPaint&) = delete;
    CDeferredPaint& operator=(const CDeferredPaint&) = delete;
};

// Keys that the window system delivers faster than a window can paint are held back the same way:
// a key reaching a program window holds its paint until the loop has handled every event the window
// system had delivered with it, so a held-down key (or fast typing) is painted once per pass of the
// loop, and a lone key at once after its own handling.

// True while a hold defers this thread's painting (and no modal loop inside it runs).
bool IsPaintDeferred();

// `fn` runs once when the last hold ends, before the loop paints what the holds held back, so that
// what it invalidates is in that one paint; at once when no hold lives. Asking twice runs it once.
void AtEndOfPaintHold(void (*fn)());

// How many paint messages the window has been sent since it was made: what a test counts to see
// that a batch was painted once rather than once a key.
unsigned PaintCountOf(CWnd* wnd);
