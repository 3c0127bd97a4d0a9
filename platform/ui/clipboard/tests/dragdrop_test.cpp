// Drag and drop through synthesised Qt drag events: a file list dropped on a window's drop target,
// and a drag inside one window whose effect reaches the source. Qt's own drag loop needs a pointer on
// a screen, so the drags here run through the drag-loop seam, which delivers enter, move and drop to
// the widget under the pretended pointer as Qt's loop would.
#include <cstring>
#include <string>
#include <vector>

#include <QApplication>
#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/base/osboundary.h"
#include "platform/ui/clipboard/dragdrop.h"
#include "platform/ui/window/uitypes.h"
#include "platform/ui/window/winapp.h"
#include "platform/ui/window/wnd.h"

namespace {

struct Call {
    std::string what;
    DWORD keyState;
    POINT point;
};

// A window that takes drops: it records every call and answers as its rule says.
class DropWnd : public CWnd, public CDropTargetHandler {
public:
    std::vector<Call> calls;
    std::vector<std::string> files;
    std::string text;
    BoxDragHeader box{};
    BOOL dropResult = TRUE;
    bool refuseLeftHalf = false;

    DROPEFFECT OnDragEnter(COleDataObject* data, DWORD keys, POINT p) override {
        calls.push_back({"enter", keys, p});
        return answer(data, keys, p);
    }
    DROPEFFECT OnDragOver(COleDataObject* data, DWORD keys, POINT p) override {
        calls.push_back({"over", keys, p});
        return answer(data, keys, p);
    }
    void OnDragLeave() override { calls.push_back({"leave", 0, {}}); }
    BOOL OnDrop(COleDataObject* data, DROPEFFECT, POINT p) override {
        calls.push_back({"drop", 0, p});
        if (HDROP drop = data->GetGlobalData(CF_HDROP)) {
            const UINT n = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
            for (UINT i = 0; i < n; ++i) {
                std::string path(DragQueryFile(drop, i, nullptr, 0), '\0');
                DragQueryFile(drop, i, path.data(), static_cast<UINT>(path.size() + 1));
                files.push_back(path);
            }
            DragFinish(drop);
        }
        static const UINT boxFormat = RegisterClipboardFormat("CF_BOX_TEXT");
        if (HGLOBAL b = data->GetGlobalData(boxFormat)) {
            ReadBoxDragBlock(b, box, text);
            GlobalFree(b);
        } else if (HGLOBAL t = data->GetGlobalData(CF_TEXT)) {
            text = static_cast<const char*>(GlobalLock(t));
            GlobalFree(t);
        }
        return dropResult;
    }

private:
    DROPEFFECT answer(COleDataObject* data, DWORD keys, POINT p) {
        if (data->IsDataAvailable(CF_HDROP)) return DROPEFFECT_COPY;
        if (refuseLeftHalf && p.x < 50) return DROPEFFECT_NONE;
        return DropEffectFromKeyState(keys);
    }
};

struct DragPath {
    QPoint enter, over, drop;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    Qt::MouseButtons buttons = Qt::LeftButton;
};

// Delivers a drag over one widget as Qt's loop does, and gives the drop's effect.
DROPEFFECT deliverDrag(QWidget* target, const QMimeData* data, DROPEFFECT ok, const DragPath& path) {
    const Qt::DropActions actions(QtDropActionsFrom(ok));
    QDragEnterEvent enter(path.enter, actions, data, path.buttons, path.modifiers);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return DROPEFFECT_NONE;
    QDragMoveEvent move(path.over, actions, data, path.buttons, path.modifiers);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(path.drop), actions, data, path.buttons, path.modifiers);
    drop.ignore();
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted() ? DropEffectFromQt(drop.dropAction()) : DROPEFFECT_NONE;
}

class DragDropTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(wnd.Create("drop", RECT{0, 0, 200, 100}));
        wnd.ShowWindow(SW_SHOW);
        ASSERT_TRUE(target.Register(&wnd));
    }
    void TearDown() override {
        SetDragLoop(nullptr);
        target.Revoke();
        wnd.DestroyWindow();
    }
    DropWnd wnd;
    COleDropTarget target;
};

TEST_F(DragDropTest, DroppedUriListReachesTheTargetAsAFileList) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromUtf8("/tmp/\xe3\x81\x82.txt")),  // あ.txt
                  QUrl(QStringLiteral("https://example.invalid/x")), QUrl::fromLocalFile(QStringLiteral("/tmp/b c"))});
    ASSERT_EQ(data.formats().value(0), QStringLiteral("text/uri-list"));
    const DROPEFFECT effect =
        deliverDrag(wnd.GetWidget(), &data, DROPEFFECT_COPY, {{5, 6}, {7, 8}, {9, 10}, Qt::NoModifier, Qt::RightButton});
    EXPECT_EQ(effect, DROPEFFECT_COPY);
    ASSERT_EQ(wnd.calls.size(), 3u);
    EXPECT_EQ(wnd.calls[0].what, "enter");
    EXPECT_EQ(wnd.calls[0].keyState, MK_RBUTTON);
    EXPECT_EQ(wnd.calls[0].point.x, 5);
    EXPECT_EQ(wnd.calls[1].what, "over");
    EXPECT_EQ(wnd.calls[1].point.y, 8);
    EXPECT_EQ(wnd.calls[2].what, "drop");
    // Only local files come through, their paths in Shift-JIS.
    EXPECT_EQ(wnd.files, (std::vector<std::string>{"/tmp/\x82\xa0.txt" /* あ.txt */, "/tmp/b c"}));
}

TEST_F(DragDropTest, FileListsAreReadWithinTheCallersBuffer) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromUtf8("/\xe3\x81\x82\xe3\x81\x84"))});  // /あい
    COleDataObject object(&data);
    HDROP drop = object.GetGlobalData(CF_HDROP);
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0), 1u);
    EXPECT_EQ(DragQueryFile(drop, 0, nullptr, 0), 5u);
    char buffer[5];
    // Four bytes fit: the second character would be cut in two, so it is left out whole.
    EXPECT_EQ(DragQueryFile(drop, 0, buffer, 5), 3u);
    EXPECT_STREQ(buffer, "/\x82\xa0" /* /あ */);
    EXPECT_EQ(DragQueryFile(drop, 1, buffer, 5), 0u);
    DragFinish(drop);

    // A name that Shift-JIS cannot hold comes as itself, in the escaped form of names.
    QMimeData other;
    other.setUrls({QUrl::fromLocalFile(QString::fromUtf8("/tmp/\xc3\xa9")), QUrl::fromLocalFile(QStringLiteral("/ok"))});
    HDROP some = COleDataObject(&other).GetGlobalData(CF_HDROP);
    ASSERT_EQ(DragQueryFile(some, 0xFFFFFFFF, nullptr, 0), 2u);
    char name[64];
    DragQueryFile(some, 0, name, sizeof name);
    std::string os;
    ASSERT_TRUE(SjisToOs(name, os));
    EXPECT_EQ(os, "/tmp/\xc3\xa9");
    DragQueryFile(some, 1, name, sizeof name);
    EXPECT_STREQ(name, "/ok");
    DragFinish(some);
    // A name whose bytes Qt's text lost (they show as U+FFFD) is left out with a message, never taken
    // as another name.
    QMimeData lost;
    lost.setUrls({QUrl::fromEncoded("file:///tmp/no-such-bad%FF"), QUrl::fromLocalFile(QStringLiteral("/ok"))});
    std::string bytes;
    std::vector<std::string> refused;
    ASSERT_TRUE(MimeFormatBytes(&lost, CF_HDROP, bytes, nullptr, &refused));
    EXPECT_EQ(bytes, std::string("/ok\0\0", 5));
    EXPECT_EQ(refused.size(), 1u);
}

TEST_F(DragDropTest, DragInsideOneWindowReportsItsEffectToTheSource) {
    DragPath path{{60, 10}, {70, 20}, {80, 30}};
    SetDragLoop([&](QObject* source, std::unique_ptr<QMimeData> data, DROPEFFECT ok) {
        EXPECT_NE(source, nullptr);
        return deliverDrag(wnd.GetWidget(), data.get(), ok, path);
    });
    struct Row {
        Qt::KeyboardModifiers modifiers;
        DROPEFFECT ok;
        BOOL dropResult;
        DROPEFFECT effect;
    };
    const Row rows[] = {
        {Qt::NoModifier, DROPEFFECT_COPY | DROPEFFECT_MOVE, TRUE, DROPEFFECT_MOVE},
        {Qt::ControlModifier, DROPEFFECT_COPY | DROPEFFECT_MOVE, TRUE, DROPEFFECT_COPY},
        {Qt::NoModifier, DROPEFFECT_COPY, TRUE, DROPEFFECT_NONE},  // a move the source does not allow
        {Qt::NoModifier, DROPEFFECT_COPY | DROPEFFECT_MOVE, FALSE, DROPEFFECT_NONE},  // the drop did nothing
    };
    for (const Row& row : rows) {
        wnd.calls.clear();
        wnd.text.clear();
        wnd.dropResult = row.dropResult;
        path.modifiers = row.modifiers;
        COleDataSource source;
        source.CacheGlobalData(CF_TEXT, GlobalFromBytes("a\n\x82\xa0", 5) /* a LF あ */);
        EXPECT_EQ(source.DoDragDrop(row.ok), row.effect) << row.modifiers.toInt() << " " << row.ok;
        if (row.effect != DROPEFFECT_NONE) {
            EXPECT_EQ(wnd.text, "a\n\x82\xa0");
        }
    }

    // A box travels with its header; a drop where the target refuses calls leave instead of drop.
    wnd.calls.clear();
    wnd.dropResult = TRUE;
    path.modifiers = Qt::NoModifier;
    COleDataSource boxSource;
    boxSource.CacheGlobalData(RegisterClipboardFormat("CF_BOX_TEXT"), MakeBoxDragBlock({2, 1, 1, 0}, "ab\n"));
    EXPECT_EQ(boxSource.DoDragDrop(), DROPEFFECT_MOVE);
    EXPECT_EQ(wnd.box.width, 2u);
    EXPECT_EQ(wnd.box.grabColumn, 1u);
    EXPECT_EQ(wnd.text, "ab\n");

    wnd.calls.clear();
    wnd.refuseLeftHalf = true;
    path = DragPath{{60, 10}, {10, 10}, {10, 10}};
    EXPECT_EQ(boxSource.DoDragDrop(), DROPEFFECT_NONE);
    ASSERT_EQ(wnd.calls.size(), 3u);
    EXPECT_EQ(wnd.calls[2].what, "leave");
}

TEST_F(DragDropTest, LeavingTellsTheTargetAndRevokingStopsTheCalls) {
    QMimeData data;
    data.setText(QStringLiteral("x"));
    QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(wnd.GetWidget(), &enter);
    QDragLeaveEvent leave;
    QApplication::sendEvent(wnd.GetWidget(), &leave);
    ASSERT_EQ(wnd.calls.size(), 2u);
    EXPECT_EQ(wnd.calls[1].what, "leave");

    target.Revoke();
    wnd.calls.clear();
    QDragEnterEvent again(QPoint(1, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(wnd.GetWidget(), &again);
    EXPECT_TRUE(wnd.calls.empty());
    EXPECT_FALSE(target.Register(nullptr));
}

}  // namespace
