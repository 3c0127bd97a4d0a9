// The undo manager's side of vi marks: a deletion that swallows a mark unsets it and hands it here, so
// that undoing the deletion puts the mark back. The manager decides which group the record joins
// (a new group when idle, the record being undone or redone otherwise) and where in it.
#pragma once

#include "zuka/text/text_pos.h"

class CMarkUndoRecorder {
public:
    // Mark `markIndex` (1-26, the marks a-z) stood at `position` and is about to be unset.
    virtual void RecordClearedMark(const TextPos& position, int markIndex) = 0;

protected:
    ~CMarkUndoRecorder() = default;
};
