// Drag and drop in the class library's shapes on Qt's: a drop target registered on a window that
// answers enter, over, leave and drop with a DROPEFFECT_ value; a data source that runs a drag and
// reports the effect; file lists from "text/uri-list" read as CF_HDROP lists with DragQueryFile.
// The formats and their MIME types are those of the clipboard (clipboard.h). Paths are Shift-JIS.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/base/types.h"
#include "platform/ui/clipboard/clipboard.h"

class CWnd;
class QMimeData;
class QObject;

using DROPEFFECT = DWORD;
inline constexpr DROPEFFECT DROPEFFECT_NONE = 0;
inline constexpr DROPEFFECT DROPEFFECT_COPY = 1;
inline constexpr DROPEFFECT DROPEFFECT_MOVE = 2;
inline constexpr DROPEFFECT DROPEFFECT_LINK = 4;

// The key state of drag messages: MK_LBUTTON, MK_RBUTTON, MK_SHIFT, MK_CONTROL, MK_MBUTTON (uitypes.h)
// and Alt.
inline constexpr DWORD MK_ALT = 0x0020;

// What a drag without a narrower rule does: a copy with Ctrl held, else a move.
DROPEFFECT DropEffectFromKeyState(DWORD keyState);

// ---- File lists --------------------------------------------------------------------------------------
using HDROP = HGLOBAL;
// With index 0xFFFFFFFF the number of files; with no buffer the length of the index-th path (bytes,
// without the NUL); else the path copied into `size` bytes, cut on a character boundary, and the
// length copied. 0 for an index past the last file.
UINT DragQueryFile(HDROP drop, UINT index, char* buffer, UINT size);
void DragFinish(HDROP drop);

// ---- The data of a drag ------------------------------------------------------------------------------
// The data offered to a drop target, valid during the call it is given to.
class COleDataObject {
public:
    explicit COleDataObject(const QMimeData* data = nullptr) : m_data(data) {}
    BOOL IsDataAvailable(UINT format) const;
    // A new block of the format (the caller frees it), or null. A file list leaves out files whose names
    // Shift-JIS cannot carry and says so in a message.
    HGLOBAL GetGlobalData(UINT format) const;
    // The ZK_CONV_* bits of the last CF_TEXT read.
    unsigned TextStatus() const { return m_textStatus; }
    const QMimeData* GetQtData() const { return m_data; }

private:
    const QMimeData* m_data;
    mutable unsigned m_textStatus = 0;
};

// ---- The drop target ---------------------------------------------------------------------------------
// A window that takes drops derives from this as well; the target's defaults pass the calls on to it.
class CDropTargetHandler {
public:
    virtual ~CDropTargetHandler() = default;
    virtual DROPEFFECT OnDragEnter(COleDataObject* data, DWORD keyState, POINT point) { return DROPEFFECT_NONE; }
    virtual DROPEFFECT OnDragOver(COleDataObject* data, DWORD keyState, POINT point) { return DROPEFFECT_NONE; }
    virtual void OnDragLeave() {}
    virtual BOOL OnDrop(COleDataObject* data, DROPEFFECT effect, POINT point) { return FALSE; }
};

class COleDropTarget {
public:
    COleDropTarget();
    virtual ~COleDropTarget();
    COleDropTarget(const COleDropTarget&) = delete;
    COleDropTarget& operator=(const COleDropTarget&) = delete;

    // Makes the window take drops; FALSE when it has no widget or this target is registered already.
    BOOL Register(CWnd* wnd);
    void Revoke();

    // Points are client coordinates. A drop comes with the effect the last enter or over gave; the
    // source sees that effect when OnDrop returns TRUE, DROPEFFECT_NONE otherwise. An effect the source
    // does not allow counts as DROPEFFECT_NONE.
    virtual DROPEFFECT OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keyState, POINT point);
    virtual DROPEFFECT OnDragOver(CWnd* wnd, COleDataObject* data, DWORD keyState, POINT point);
    virtual void OnDragLeave(CWnd* wnd);
    virtual BOOL OnDrop(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, POINT point);

private:
    class Filter;
    std::unique_ptr<Filter> m_filter;
};

// ---- The drag source ---------------------------------------------------------------------------------
class COleDataSource {
public:
    COleDataSource() = default;
    ~COleDataSource();
    COleDataSource(const COleDataSource&) = delete;
    COleDataSource& operator=(const COleDataSource&) = delete;

    // The block belongs to the source from then on; a format given again replaces the earlier block.
    void CacheGlobalData(UINT format, HGLOBAL block);
    void Empty();
    // Runs the drag until the button is released; the effect the drop target gave, DROPEFFECT_NONE
    // when nothing was dropped.
    DROPEFFECT DoDragDrop(DROPEFFECT okEffects = DROPEFFECT_COPY | DROPEFFECT_MOVE);

private:
    std::map<UINT, HGLOBAL> m_blocks;
};

// The loop that runs a drag: given the widget (or application) that starts it, the data and the
// allowed effects, it returns the effect of the drop. Qt's own drag needs a pointer on a screen; the
// default runs it, and a replacement may deliver Qt's drag events itself. The loop it replaces.
using DragLoop = std::function<DROPEFFECT(QObject* source, std::unique_ptr<QMimeData> data, DROPEFFECT okEffects)>;
DragLoop SetDragLoop(DragLoop loop);

// The effect of a Qt drop action, and the Qt actions of allowed effects.
DROPEFFECT DropEffectFromQt(int qtDropAction);
int QtDropActionsFrom(DROPEFFECT effects);
