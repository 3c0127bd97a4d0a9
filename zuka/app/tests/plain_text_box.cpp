// A plain Qt text box, for the real-display tests to prove a system input method types into an
// ordinary Qt program before they judge the editor with it. Its text is written, as UTF-8, to the
// file named on the command line after every change.
#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    QPlainTextEdit box;
    box.setWindowTitle("plain text box");
    box.resize(480, 240);
    QObject::connect(&box, &QPlainTextEdit::textChanged, [&] {
        QFile out(path);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) out.write(box.toPlainText().toUtf8());
    });
    box.show();
    return app.exec();
}
