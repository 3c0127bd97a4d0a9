// A batch of keys that stand queued: a key string, a key mapping, a register run, a repeated change.
#pragma once

#include "platform/ui/paint/deferred_paint.h"

class CZukaView;

// While one lives, the keys change the text, the cursor and the view's lines as they always do, and
// invalidate what they change, but nothing is shown until the batch is over: no paint, and none of a
// view's screen upkeep that only the last key's result needs (its scroll bars, the cursor-position
// pane, the caret's blink, the input-method window). When the outermost batch ends, each view that
// left that upkeep does it once, and the loop then paints what the keys invalidated, once: the same
// picture as a key-by-key paint would end with, at the price of one paint instead of one per key.
// Keys the window system delivers together (a held-down key repeating faster than a paint, fast
// typing) form such a batch of their own, held by the window layer (deferred_paint.h): whatever holds
// the paint defers the upkeep too, and it is done at the end of the last hold.
class CQueuedKeys {
public:
    CQueuedKeys();
    ~CQueuedKeys();
    CQueuedKeys(const CQueuedKeys&) = delete;
    CQueuedKeys& operator=(const CQueuedKeys&) = delete;

    // True while a batch runs (and no modal loop inside it paints).
    static bool Active();
    // The view left its screen upkeep for the end of the batch.
    static void Owe(CZukaView* view);

private:
    CDeferredPaint m_paint;  // its end does the upkeep first, so that the upkeep's paints wait too
};
