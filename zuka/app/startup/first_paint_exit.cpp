// The watcher of the first document paint that ends the program when the environment asks for it
// (first_paint_exit.h): an application-wide event filter that waits for the active document view's first
// real paint and, with "read", for the background reader to finish the document.
#include "zuka/app/startup/first_paint_exit.h"

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/hooks.h"
#include "platform/base/osboundary.h"
#include "zuka/app/app.h"
#include "zuka/document/doc.h"
#include "zuka/view/view.h"

namespace {

// Ends the program once the first document view has been painted, when the environment asks for it
// (ZUKA_EXIT_AFTER_FIRST_PAINT=1), or once that document has also been read to its end
// (ZUKA_EXIT_AFTER_FIRST_PAINT=read): a start-up that can be timed and checked without a person.
class FirstPaintExit : public QObject {
public:
    FirstPaintExit(QObject* parent, bool waitForRead) : QObject(parent), m_waitForRead(waitForRead) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!m_done && event->type() == QEvent::Paint && IsDocumentView(watched)) {
            m_done = true;
            Report("first paint");
            if (!m_waitForRead) {
                Exit();
            } else {
                // The rest of a large file comes from the background reader, whose end the frame
                // hears of as a message: every later event looks whether the document holds it all;
                // a slow timer covers a pause with no events at all.
                auto* poll = new QTimer(this);
                QObject::connect(poll, &QTimer::timeout, this, [this] { CheckFullyRead(); });
                poll->start(50);
            }
        } else if (m_done && m_waitForRead && !m_read) {
            CheckFullyRead();
        }
        return false;
    }

private:
    // Said on the error output, so that a run by hand or a benchmark sees what was shown when.
    static void Report(const char* what) {
        CZukaDoc* doc = ActiveDocument();
        std::string path;
        if (!doc || !SjisToOs(doc->GetPathName(), path)) path.clear();
        std::fprintf(stderr, "zuka: %s of \"%s\" after %u ms\n", what, path.c_str(),
                     static_cast<unsigned>(GetTickCount() - theApp.m_startTick));
        std::fflush(stderr);
    }
    void CheckFullyRead() {
        if (m_read) return;
        CZukaDoc* doc = ActiveDocument();
        if (doc && doc->m_delayState.load() != kDelayNone) return;
        m_read = true;
        Report("fully read");
        Exit();
    }
    static void Exit() {
        if (CWnd* main = theApp.m_pMainWnd) main->PostMessage(WM_COMMAND, kIdAppExit, 0);
    }
private:
    static CView* ActiveView() {
        auto* frame = dynamic_cast<CMDIFrameWnd*>(theApp.m_pMainWnd);
        CMDIChildWnd* child = frame ? frame->MDIGetActive() : nullptr;
        return child ? child->GetActiveView() : nullptr;
    }
    static CZukaDoc* ActiveDocument() {
        auto* view = dynamic_cast<CZukaView*>(ActiveView());
        return view ? view->GetDocument() : nullptr;
    }
    // The document view's paint counts once the view has drawn the document into its image: a paint
    // before that would show only the blank image.
    static bool IsDocumentView(QObject* watched) {
        CView* view = ActiveView();
        if (!view || view->GetWidget() != watched) return false;
        auto* editor = dynamic_cast<CZukaView*>(view);
        return !editor || !editor->m_bFirstPaint;
    }
    bool m_waitForRead;
    bool m_done = false;
    bool m_read = false;
};

}  // namespace

void InstallFirstPaintExit() {
    const char* exit = std::getenv("ZUKA_EXIT_AFTER_FIRST_PAINT");
    if (!exit || !qApp) return;
    const bool read = std::strcmp(exit, "read") == 0;
    if (!read && std::strcmp(exit, "1") != 0) return;
    qApp->installEventFilter(new FirstPaintExit(qApp, read));
}
