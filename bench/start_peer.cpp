// The peer of the start-up benchmark: a bare Qt program that shows what the editor shows at start — a
// main window with a menu bar, a toolbar, a status bar and the sample's text (Shift-JIS, decoded) — and
// says so on its error output and ends as soon as the text has been painted once (after that paint, as
// the editor reports its own after its text is drawn).
//   zuka_start_peer FILE
#include <cstdio>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QMenuBar>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QStringDecoder>
#include <QTimer>
#include <QToolBar>

namespace {

// The text box, which says its first paint once that paint is done: the editor says its own once the
// document's text has been drawn, so the bare program's text must have been drawn too, not merely be
// about to be.
class Editor : public QPlainTextEdit {
public:
    bool seen = false;

protected:
    void paintEvent(QPaintEvent* event) override {
        QPlainTextEdit::paintEvent(event);
        if (seen) return;
        seen = true;
        // Said as the editor says it, so that the benchmark times both to the same moment.
        std::fprintf(stderr, "peer: first paint\n");
        std::fflush(stderr);
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: zuka_start_peer FILE\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) return 1;
    QStringDecoder decode("Shift_JIS");
    const QString text = decode(file.readAll());

    QMainWindow window;
    for (const char* name : {"File", "Edit", "Search", "Format", "View", "Tools", "Script", "Window", "Other"})
        window.menuBar()->addMenu(QString::fromLatin1(name))->addAction(QStringLiteral("Item"));
    QToolBar* tools = window.addToolBar(QStringLiteral("Tools"));
    for (int i = 0; i < 24; ++i) tools->addAction(QStringLiteral("%1").arg(i));
    window.statusBar()->showMessage(QStringLiteral("Ready"));
    auto* editor = new Editor;
    editor->setPlainText(text);
    window.setCentralWidget(editor);
    window.resize(1000, 800);
    window.show();
    return app.exec() == 0 && editor->seen ? 0 : 1;
}
