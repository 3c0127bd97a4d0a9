// The answers of platform/base's user-interface hooks, on Qt: message boxes with Japanese button texts,
// the file-name and folder prompts (Qt's own dialogs, not the desktop's, so tests can drive them),
// and system metrics and colours from the screen, the style and the palette.
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QStyleHints>
#include <QThread>

#include <atomic>

#include "platform/base/hooks.h"
#include "platform/base/osboundary.h"
#include "platform/base/window.h"
#include "platform/ui/common_dialogs/anyname_dialog.h"
#include "platform/ui/window/helpers_internal.h"
#include "platform/ui/window/ui_internal.h"
#include "zkutil/zkutil.h"

namespace ui_internal {

namespace {

// Null when no CWnd stands behind the handle; the boxes and prompts below are then built without a
// parent widget.
QWidget* ownerWidget(HWND owner) {
    CWnd* w = CWnd::FromHandle(owner);
    return w ? w->GetWidget() : nullptr;
}

// One button: the id is what the caller of the box gets back, an & in the text marks the Alt key
// letter, and the role lets Qt place the button by the style's layout, so the order on screen can
// differ from the order in the table.
struct BoxButton {
    int id;
    const char16_t* text;
    QMessageBox::ButtonRole role;
};

// The buttons of each box type, in order, with the texts of the Japanese system.
const std::vector<BoxButton>& buttonsOf(UINT type) {
    // The row number is the box type itself, from MB_OK at 0 to MB_RETRYCANCEL at 5, so rows must
    // not be reordered. The order inside a row matters too: the default-button number counts along
    // it.
    static const std::vector<BoxButton> kRows[] = {
        {{IDOK, u"OK", QMessageBox::AcceptRole}},
        {{IDOK, u"OK", QMessageBox::AcceptRole}, {IDCANCEL, u"キャンセル", QMessageBox::RejectRole}},
        {{IDABORT, u"中止(&A)", QMessageBox::RejectRole}, {IDRETRY, u"再試行(&R)", QMessageBox::AcceptRole},
         {IDIGNORE, u"無視(&I)", QMessageBox::AcceptRole}},
        {{IDYES, u"はい(&Y)", QMessageBox::YesRole}, {IDNO, u"いいえ(&N)", QMessageBox::NoRole},
         {IDCANCEL, u"キャンセル", QMessageBox::RejectRole}},
        {{IDYES, u"はい(&Y)", QMessageBox::YesRole}, {IDNO, u"いいえ(&N)", QMessageBox::NoRole}},
        {{IDRETRY, u"再試行(&R)", QMessageBox::AcceptRole}, {IDCANCEL, u"キャンセル", QMessageBox::RejectRole}},
    };
    // MB_YESNO with MB_ICONQUESTION is 0x24, which masks to 4 and picks the Yes/No row. A type
    // past the last row gets the plain OK box.
    UINT kind = type & MB_TYPEMASK;
    return kRows[kind < std::size(kRows) ? kind : 0];
}

// A box asked on another thread is shown by the user-interface thread: the asker sends it to this
// window of that thread and waits, serving the sends addressed to itself meanwhile.
constexpr UINT kShowMessageBox = 0xBE40;
// Only borrows the strings. That holds because the sender keeps them, and the request itself, on
// its stack while SendMessage blocks.
struct BoxRequest {
    HWND owner;
    const std::string* text;
    const std::string* caption;
    UINT type;
};
// Written on the user-interface thread and read by any thread that asks for a box, hence atomic.
// Null until the queued makeBoxWindow has run.
std::atomic<HWND> g_boxWindow{nullptr};

int messageBox(HWND owner, const std::string& text, const std::string& caption, UINT type);

// Must run on the user-interface thread: a window's sends are served by the thread that made it,
// and that is what moves a worker's box there. A second call keeps the first window.
void makeBoxWindow() {
    if (g_boxWindow.load()) return;
    g_boxWindow = CreateWindowHandle([](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
        if (message != kShowMessageBox || !wParam) return 0;
        const auto* request = reinterpret_cast<const BoxRequest*>(wParam);
        // This second entry into messageBox finds itself on Qt's thread, so it passes over the
        // forwarding branch and shows the box.
        return messageBox(request->owner, *request->text, *request->caption, request->type);
    });
}

int messageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
    if (qApp && QThread::currentThread() != qApp->thread()) {
        const HWND window = g_boxWindow.load();
        // No window to ask yet, or no longer: the worker gets the default answer at once instead
        // of waiting.
        if (!window || !IsWindow(window)) return DefaultMessageBoxAnswer(type);
        BoxRequest request{owner, &text, &caption, type};
        const LRESULT answer = SendMessage(window, kShowMessageBox, reinterpret_cast<WPARAM>(&request), 0);
        // Button ids start at 1, so 0 can only mean that no box was answered.
        return answer ? static_cast<int>(answer) : DefaultMessageBoxAnswer(type);
    }
    QMessageBox box(ownerWidget(owner));
    box.setText(unicodeOf(text));
    box.setWindowTitle(unicodeOf(caption));
    // The icon is one value in a field, not separate bits: MB_ICONEXCLAMATION (0x30) contains the
    // bits of both MB_ICONHAND (0x10) and MB_ICONQUESTION (0x20), so the whole masked value is
    // compared.
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONASTERISK: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    const std::vector<BoxButton>& rows = buttonsOf(type);
    // Pairs each Qt button with its id, since what exec() returns for custom buttons is not one of
    // these ids.
    std::vector<std::pair<QAbstractButton*, int>> buttons;
    QPushButton* escapeButton = nullptr;
    for (const BoxButton& row : rows) {
        QPushButton* b = box.addButton(QString::fromUtf16(row.text), row.role);
        buttons.emplace_back(b, row.id);
        if (row.id == IDCANCEL) escapeButton = b;
    }
    // MB_DEFBUTTON2 is 0x100 and gives index 1, which is "No" in a Yes/No box. An index beyond the
    // row falls back to the first button.
    size_t def = (type & MB_DEFMASK) >> 8;
    box.setDefaultButton(static_cast<QPushButton*>(buttons[def < buttons.size() ? def : 0].first));
    // Escape answers IDCANCEL where the box has it and, with one button, that button; otherwise the
    // box stays, as the window system's does.
    if (escapeButton) box.setEscapeButton(escapeButton);
    else if (buttons.size() == 1) box.setEscapeButton(buttons.front().first);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (const auto& [button, id] : buttons)
        if (button == clicked) return id;
    // Reached when the box closed without a click on one of its buttons, as when endModalLoops
    // rejects it at a quit. The result is still an id the box offers.
    return escapeButton ? IDCANCEL : buttons.front().second;
}


// The prompt carries both the proposal and the result. It is written only after acceptance, so a
// cancelled dialog leaves the caller's values as they were.
bool fileNamePrompt(HWND owner, FileNamePrompt& prompt) {
    AnyNameFileDialog dialog(ownerWidget(owner), unicodeOf(prompt.title), prompt.initialFolder, owner);
    dialog.setAcceptMode(prompt.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    if (prompt.open)
        dialog.setFileMode((prompt.flags & OFN_ALLOWMULTISELECT) ? QFileDialog::ExistingFiles
                                                                 : QFileDialog::ExistingFile);
    else
        dialog.setFileMode(QFileDialog::AnyFile);
    // Qt asks before overwriting unless told not to, the reverse of the flag, so the option is set
    // when the flag is absent.
    if (!prompt.open && !(prompt.flags & OFN_OVERWRITEPROMPT)) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!prompt.defaultExt.empty()) dialog.setDefaultSuffix(unicodeOf(prompt.defaultExt));
    QStringList filters = ui_internal::NameFiltersOf(prompt.filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // filterIndex counts from 1. With two filters, 2 selects filters[1], while 0 or 3 falls
        // back to the first.
        int index = prompt.filterIndex >= 1 && prompt.filterIndex <= filters.size() ? prompt.filterIndex : 1;
        dialog.selectNameFilter(filters[index - 1]);
    }
    if (!prompt.fileName.empty()) dialog.selectFile(proposedNameOf(prompt.fileName));
    std::vector<std::string> chosen;
    if (dialog.exec() != QDialog::Accepted || !dialog.Chosen(chosen)) return false;
    prompt.chosen = chosen;
    // Relies on Chosen giving at least one name whenever it returns true. With several files, this
    // is the first of them.
    prompt.fileName = chosen.front();
    // Back to counting from 1; a filter text not found in the list would give 0.
    if (!filters.isEmpty()) prompt.filterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
    return true;
}

// Follows fileNamePrompt's rule: the prompt changes only when a folder was accepted.
bool folderPrompt(HWND owner, FolderPrompt& prompt) {
    AnyNameFileDialog dialog(ownerWidget(owner), unicodeOf(prompt.title), prompt.initialFolder, owner);
    dialog.setFileMode(QFileDialog::Directory);
    // Qt honours this option only in Directory mode, which the line above sets.
    dialog.setOption(QFileDialog::ShowDirsOnly);
    std::vector<std::string> chosen;
    if (dialog.exec() != QDialog::Accepted || !dialog.Chosen(chosen)) return false;
    prompt.chosen = chosen.front();
    return true;
}

int systemMetrics(int index) {
    QScreen* screen = QGuiApplication::primaryScreen();
    QStyle* style = QApplication::style();
    switch (index) {
    case SM_CXSCREEN: return screen ? screen->geometry().width() : DefaultSystemMetric(index);
    case SM_CYSCREEN: return screen ? screen->geometry().height() : DefaultSystemMetric(index);
    // These use the available area, which leaves out task bars and docks, unlike the full screen
    // size above.
    case SM_CXFULLSCREEN:
    case SM_CXMAXIMIZED: return screen ? screen->availableGeometry().width() : DefaultSystemMetric(index);
    case SM_CYFULLSCREEN:
    case SM_CYMAXIMIZED: return screen ? screen->availableGeometry().height() : DefaultSystemMetric(index);
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL: return style ? style->pixelMetric(QStyle::PM_ScrollBarExtent) : DefaultSystemMetric(index);
    // The drag distance reaches to one side of the click and the metric is the whole width, so a
    // distance of 10 gives 20.
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 2 * QGuiApplication::styleHints()->startDragDistance();
    default: return DefaultSystemMetric(index);
    }
}

// Red goes into the lowest byte, so red 0x11, green 0x22, blue 0x33 becomes 0x00332211. Alpha is
// dropped.
COLORREF fromQColor(const QColor& c) {
    return RGB(static_cast<BYTE>(c.red()), static_cast<BYTE>(c.green()), static_cast<BYTE>(c.blue()));
}

// Reads the palette afresh on each call, so a changed theme shows in the next answer.
COLORREF sysColor(int index) {
    const QPalette palette = QApplication::palette();
    switch (index) {
    case COLOR_WINDOW: return fromQColor(palette.color(QPalette::Base));
    case COLOR_WINDOWTEXT: return fromQColor(palette.color(QPalette::Text));
    case COLOR_HIGHLIGHT: return fromQColor(palette.color(QPalette::Highlight));
    case COLOR_HIGHLIGHTTEXT: return fromQColor(palette.color(QPalette::HighlightedText));
    case COLOR_BTNFACE: return fromQColor(palette.color(QPalette::Button));
    case COLOR_BTNTEXT: return fromQColor(palette.color(QPalette::ButtonText));
    case COLOR_BTNSHADOW: return fromQColor(palette.color(QPalette::Dark));
    case COLOR_BTNHIGHLIGHT: return fromQColor(palette.color(QPalette::Light));
    // The one colour taken from the Disabled group; the others come from the palette's current
    // group.
    case COLOR_GRAYTEXT: return fromQColor(palette.color(QPalette::Disabled, QPalette::Text));
    case COLOR_INFOTEXT: return fromQColor(palette.color(QPalette::ToolTipText));
    case COLOR_INFOBK: return fromQColor(palette.color(QPalette::ToolTipBase));
    default: return DefaultSysColor(index);
    }
}

}  // namespace

void InstallQtHooks() {
    // Made once the loop runs: a window made before the instance has started would take the handle
    // numbers of an instance that has none yet.
    if (qApp) QMetaObject::invokeMethod(qApp, [] { makeBoxWindow(); }, Qt::QueuedConnection);
    // The hooks are live when this function returns, before the queued window exists; in between,
    // a box asked for on a worker thread gets its default answer.
    UiHooks hooks;
    hooks.messageBox = messageBox;
    hooks.fileNamePrompt = fileNamePrompt;
    hooks.folderPrompt = folderPrompt;
    hooks.systemMetrics = systemMetrics;
    hooks.sysColor = sysColor;
    hooks.fontMetrics = FontMetricsOf;
    InstallUiHooks(std::move(hooks));
}

}  // namespace ui_internal

// "*.txt;*.*" becomes "*.txt *". Qt would match "*.*" only against names with a dot and hide files
// without an extension, so it is turned into "*".
QString ui_internal::NamePatternsOf(const QString& patterns) {
    QStringList out;
    for (const QString& p : patterns.split(QRegularExpression(QStringLiteral("[; ]")), Qt::SkipEmptyParts))
        out << (p == QStringLiteral("*.*") ? QStringLiteral("*") : p);
    return out.join(u' ');
}

// "Text (*.txt)|*.txt|All (*.*)|*.*||" as Qt's name filters.
QStringList ui_internal::NameFiltersOf(const std::string& filter) {
    // The example above splits into six parts, the last two empty; the empty name at index 4 ends
    // the loop after two filters. An empty string gives one part and so no filters.
    QStringList parts = unicodeOf(filter).split(u'|');
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty()) break;
        const QString given = parts[i + 1];
        const QString patterns = NamePatternsOf(given);
        // Qt takes the patterns from the name's last parentheses: a name that shows the given ones
        // shows Qt's instead, any other gets them added.
        QString name = parts[i];
        // The name may show its patterns with spaces where the filter has semicolons, so both
        // spellings are tried.
        QString written = given;
        written.replace(u';', u' ');
        for (const QString& form : {given, written}) {
            const QString shown = QStringLiteral("(") + form + QStringLiteral(")");
            if (name.endsWith(shown)) {
                name.chop(shown.size());
                name = name.trimmed();
                break;
            }
        }
        // "All (*.*)" with "*.*" was cut to "All" and becomes "All (*)"; a bare "Text" with
        // "*.txt" becomes "Text (*.txt)".
        out << name + QStringLiteral(" (") + patterns + QStringLiteral(")");
    }
    return out;
}
