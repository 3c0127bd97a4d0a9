// Qt's file dialog for every name Linux can hold (anyname_dialog.h): the model that adds the folder's
// entries Qt's listing leaves out, the names typed or chosen turned back into their exact bytes, and the
// refusal of a name whose bytes Qt's text lost.
#include "platform/ui/common_dialogs/anyname_dialog.h"

#include <algorithm>
#include <functional>

#include <QAbstractFileIconProvider>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeView>

#include "platform/base/hooks.h"
#include "platform/base/osboundary.h"
#include "platform/ui/window/helpers_internal.h"

namespace ui_internal {

// An entry of the folder shown that the source leaves out.
struct OtherNameEntry {
    std::string os;    // the name's bytes
    std::string sjis;  // the name as the system holds it
    QString shown;
    bool folder = false;
    bool enabled = true;
    qint64 size = 0;
    QDateTime modified;
};

// The source's rows as they are, and after the rows of the folder shown, the entries of that folder the
// source leaves out: folders first, then by name.
class OtherNamesModel : public QIdentityProxyModel {
public:
    using Entry = OtherNameEntry;

    using QIdentityProxyModel::QIdentityProxyModel;

    // Lists anew the entries the source leaves out of the folder it now shows.
    void Refresh();
    // The entry an index of this model shows; null for a row of the source's.
    const Entry* EntryOf(const QModelIndex& index) const {
        const auto* p = static_cast<const Entry*>(index.internalPointer());
        const std::less<const Entry*> before;
        return index.model() == this && !m_entries.empty() && !before(p, m_entries.data()) &&
                       before(p, m_entries.data() + m_entries.size())
                   ? p
                   : nullptr;
    }
    // The path of a name of the folder listed, as the system's bytes.
    std::string PathOf(const std::string& os) const {
        return m_folderOs.empty() || m_folderOs.back() == '/' ? m_folderOs + os : m_folderOs + "/" + os;
    }
    const std::vector<Entry>& Entries() const { return m_entries; }
    QModelIndex IndexOf(const Entry* e) const {
        const QModelIndex parent = mapFromSource(m_folder);
        return index(QIdentityProxyModel::rowCount(parent) + static_cast<int>(e - m_entries.data()), 0, parent);
    }
    QFileSystemModel* Files() const { return static_cast<QFileSystemModel*>(sourceModel()); }

    int rowCount(const QModelIndex& parent = {}) const override {
        return QIdentityProxyModel::rowCount(parent) + (listsHere(parent) ? static_cast<int>(m_entries.size()) : 0);
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return EntryOf(parent) ? 0 : QIdentityProxyModel::columnCount(parent);
    }
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override {
        if (listsHere(parent)) {
            const int own = QIdentityProxyModel::rowCount(parent);
            if (row >= own) {
                const size_t at = static_cast<size_t>(row - own);
                if (at >= m_entries.size() || column < 0 || column >= columnCount(parent)) return {};
                return createIndex(row, column, &m_entries[at]);
            }
        }
        return QIdentityProxyModel::index(row, column, parent);
    }
    QModelIndex parent(const QModelIndex& child) const override {
        return EntryOf(child) ? mapFromSource(m_folder) : QIdentityProxyModel::parent(child);
    }
    QModelIndex sibling(int row, int column, const QModelIndex& at) const override {
        return at.isValid() ? index(row, column, parent(at)) : QModelIndex();
    }
    QModelIndex mapToSource(const QModelIndex& proxy) const override {
        return EntryOf(proxy) ? QModelIndex() : QIdentityProxyModel::mapToSource(proxy);
    }
    bool hasChildren(const QModelIndex& parent = {}) const override {
        if (EntryOf(parent)) return false;
        return (listsHere(parent) && !m_entries.empty()) || QIdentityProxyModel::hasChildren(parent);
    }
    bool canFetchMore(const QModelIndex& parent) const override {
        return !EntryOf(parent) && QIdentityProxyModel::canFetchMore(parent);
    }
    void fetchMore(const QModelIndex& parent) override {
        if (!EntryOf(parent)) QIdentityProxyModel::fetchMore(parent);
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        const Entry* e = EntryOf(index);
        if (!e) return QIdentityProxyModel::flags(index);
        return Qt::ItemIsSelectable | Qt::ItemNeverHasChildren | (e->enabled ? Qt::ItemIsEnabled : Qt::NoItemFlags);
    }
    QVariant data(const QModelIndex& index, int role) const override;
    // Looked up over the rows shown, so that typing a name's start in the list finds these entries too.
    QModelIndexList match(const QModelIndex& start, int role, const QVariant& value, int hits,
                          Qt::MatchFlags flags) const override {
        return QAbstractItemModel::match(start, role, value, hits, flags);
    }

private:
    bool listsHere(const QModelIndex& parent) const {
        return m_folder.isValid() && !EntryOf(parent) && QIdentityProxyModel::mapToSource(parent) == m_folder;
    }

    std::vector<Entry> m_entries;
    QPersistentModelIndex m_folder;  // the source's index of the folder listed
    std::string m_folderOs;
};

namespace {

// FILETIME counts 100 ns from 1601; Qt counts milliseconds from 1970.
QDateTime dateTimeOf(const FILETIME& t) {
    const qint64 ticks = static_cast<qint64>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
    return QDateTime::fromMSecsSinceEpoch((ticks - 116444736000000000LL) / 10000);
}

}  // namespace

void OtherNamesModel::Refresh() {
    if (!m_entries.empty()) {
        if (m_folder.isValid()) {
            const QModelIndex parent = mapFromSource(m_folder);
            const int first = QIdentityProxyModel::rowCount(parent);
            beginRemoveRows(parent, first, first + static_cast<int>(m_entries.size()) - 1);
            m_entries.clear();
            endRemoveRows();
        }
        m_entries.clear();
    }
    m_folder = QPersistentModelIndex();
    m_folderOs.clear();
    QFileSystemModel* files = Files();
    const QString root = files ? files->rootPath() : QString();
    const QModelIndex folder = root.isEmpty() ? QModelIndex() : files->index(root);
    if (!folder.isValid()) return;
    const std::string folderOs = QFile::encodeName(root).toStdString();
    std::string folderSjis;
    std::vector<DirEntry> listed;
    if (!OsToSjis(folderOs, folderSjis) || !ListEntriesNotUtf8(folderSjis, listed)) return;
    const QDir::Filters filter = files->filter();
    const QStringList patterns = files->nameFilters();
    std::vector<Entry> found;
    for (const DirEntry& d : listed) {
        Entry e;
        if (!SjisToOs(d.name, e.os)) continue;
        e.sjis = d.name;
        e.folder = d.isDirectory;
        if (e.os[0] == '.' && !(filter & QDir::Hidden)) continue;
        if (!(filter & (e.folder ? QDir::Dirs | QDir::AllDirs : QDir::Files))) continue;
        e.shown = QString::fromStdString(ShownNameUtf8(d.name));
        // As the source does: folders pass the name filters; a name that fails them is left out, or
        // shown disabled where the source shows its own so.
        e.enabled = e.folder || patterns.isEmpty() || QDir::match(patterns, e.shown);
        if (!e.enabled && !files->nameFilterDisables()) continue;
        e.size = static_cast<qint64>(d.size);
        e.modified = dateTimeOf(d.modified);
        found.push_back(std::move(e));
    }
    std::sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) {
        if (a.folder != b.folder) return a.folder;
        const int byName = a.shown.compare(b.shown, Qt::CaseInsensitive);
        return byName != 0 ? byName < 0 : a.os < b.os;
    });
    m_folder = folder;
    m_folderOs = folderOs;
    if (found.empty()) return;
    const QModelIndex parent = mapFromSource(folder);
    const int first = QIdentityProxyModel::rowCount(parent);
    beginInsertRows(parent, first, first + static_cast<int>(found.size()) - 1);
    m_entries = std::move(found);
    endInsertRows();
}

QVariant OtherNamesModel::data(const QModelIndex& index, int role) const {
    const Entry* e = EntryOf(index);
    if (!e) return QIdentityProxyModel::data(index, role);
    const QAbstractFileIconProvider* icons = Files()->iconProvider();
    switch (role) {
    case QFileSystemModel::FilePathRole:
        return QString::fromStdString(PathOf(ShownNameUtf8(e->sjis)));
    case QFileSystemModel::FileNameRole:
        return e->shown;
    case Qt::DecorationRole:
        if (index.column() == 0 && icons)
            return icons->icon(e->folder ? QAbstractFileIconProvider::Folder : QAbstractFileIconProvider::File);
        return {};
    case Qt::TextAlignmentRole:
        return index.column() == 1 ? QVariant(Qt::AlignTrailing | Qt::AlignVCenter) : QVariant();
    case Qt::DisplayRole:
    case Qt::EditRole:
        switch (index.column()) {
        case 0: return e->shown;
        case 1: return e->folder ? QString() : QLocale::system().formattedDataSize(e->size);
        case 2:
            if (e->folder) return QCoreApplication::translate("QAbstractFileIconProvider", "Folder");
            return QMimeDatabase().mimeTypeForFile(e->shown, QMimeDatabase::MatchExtension).comment();
        case 3: return QLocale::system().toString(e->modified, QLocale::ShortFormat);
        default: return {};
        }
    default:
        return {};
    }
}

namespace {

// The folder the dialog opens in: the nearest one at or above the given that Qt's text can name.
QString nameableFolder(const std::string& sjis) {
    std::string os;
    if (sjis.empty() || !SjisToOs(sjis, os)) return QString();
    while (!os.empty() && !IsUtf8(os)) {
        const size_t slash = os.find_last_of('/');
        os = slash == std::string::npos ? std::string() : slash == 0 ? std::string("/") : os.substr(0, slash);
    }
    return QString::fromStdString(os);
}

// The names a name box holds: each between quotes when there are quotes, else the whole text.
QStringList typedNames(const QString& text) {
    if (!text.contains(u'"')) return text.isEmpty() ? QStringList() : QStringList{text};
    QStringList names;
    const QStringList parts = text.split(u'"');
    for (qsizetype i = 1; i < parts.size(); i += 2)
        if (!parts[i].isEmpty()) names << parts[i];
    return names;
}

std::string folderRefusedMessage(const std::string& sjisName) {
    return SjisText("フォルダ「") + sjisName +
           SjisText("」は名前が UTF-8 ではないため、このダイアログでは中を表示できません。");
}

}  // namespace

AnyNameFileDialog::AnyNameFileDialog(QWidget* parent, const QString& title, const std::string& sjisFolder,
                                     HWND owner)
    : QFileDialog(parent, title, nameableFolder(sjisFolder)), m_owner(owner), m_model(new OtherNamesModel(this)) {
    setOption(QFileDialog::DontUseNativeDialog);
    setProxyModel(m_model);
    connect(m_model->Files(), &QFileSystemModel::rootPathChanged, this, [this] { m_model->Refresh(); });
    connect(this, &QFileDialog::filterSelected, this, [this] { m_model->Refresh(); });
    m_model->Refresh();
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(findChild<QListView*>(QStringLiteral("listView"))),
                                    static_cast<QAbstractItemView*>(findChild<QTreeView*>(QStringLiteral("treeView")))}) {
        if (!view) continue;
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
    }
    if (auto* list = findChild<QListView*>(QStringLiteral("listView"))) {
        QItemSelectionModel* selection = list->selectionModel();
        connect(selection, &QItemSelectionModel::selectionChanged, this, [this] { showSelection(); });
        // A sort of the source's rows drops the selection of these, which it does not know: they are
        // selected again after it.
        connect(m_model, &QAbstractItemModel::layoutAboutToBeChanged, this, [this, selection] {
            m_held.clear();
            for (const QModelIndex& row : selection->selectedRows())
                if (const OtherNamesModel::Entry* e = m_model->EntryOf(row)) m_held.push_back(e);
            m_heldCurrent = m_model->EntryOf(selection->currentIndex());
        });
        connect(m_model, &QAbstractItemModel::layoutChanged, this, [this, selection] {
            for (const OtherNamesModel::Entry* e : m_held)
                selection->select(m_model->IndexOf(e), QItemSelectionModel::Select | QItemSelectionModel::Rows);
            if (m_heldCurrent) selection->setCurrentIndex(m_model->IndexOf(m_heldCurrent), QItemSelectionModel::NoUpdate);
            m_held.clear();
            m_heldCurrent = nullptr;
        });
    }
    // After the dialog's own updates of its button, which know only its own rows.
    if (auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        connect(edit, &QLineEdit::textChanged, this, [this] { updateOkButton(); });
    connect(this, &QFileDialog::currentChanged, this, [this] { updateOkButton(); });
}

namespace {

QModelIndexList selectedRowsOf(const QFileDialog* dialog) {
    const auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
    return list && list->selectionModel() ? list->selectionModel()->selectedRows() : QModelIndexList();
}

QString nameBoxText(const QFileDialog* dialog) {
    const auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    return edit ? edit->text() : QString();
}

}  // namespace

// Puts the selected rows' names into the name box where the selection holds an entry the source
// leaves out (the source's dialog names only its own rows), as the dialog does for its own.
void AnyNameFileDialog::showSelection() {
    const QModelIndexList rows = selectedRowsOf(this);
    const bool folders = fileMode() == QFileDialog::Directory;
    bool other = false;
    QStringList names;
    for (const QModelIndex& row : rows) {
        const OtherNamesModel::Entry* e = m_model->EntryOf(row);
        other = other || e;
        if ((e ? e->folder : m_model->Files()->isDir(m_model->mapToSource(row))) && !folders) continue;
        names << row.data().toString();
    }
    m_selectionText.clear();
    if (!other || names.isEmpty()) return;
    if (names.size() > 1)
        for (QString& name : names) name = u'"' + name + u'"';
    const QString text = names.join(u' ');
    auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (edit && !edit->hasFocus() && edit->isVisible()) edit->setText(text);
    if (nameBoxText(this) == text) m_selectionText = text;
    updateOkButton();
}

// The paths chosen, as the system's bytes, where the choice holds an entry the source leaves out:
// the selected rows while the name box shows them, else the typed names, an entry's shown name taken
// for that entry (the selected one first, where two show alike). Empty when the choice is the source's
// alone.
std::vector<std::string> AnyNameFileDialog::otherNamesChosen() const {
    const QString text = nameBoxText(this);
    const QModelIndexList rows = selectedRowsOf(this);
    const bool folders = fileMode() == QFileDialog::Directory;
    std::vector<std::string> paths;
    bool other = false;
    if (!m_selectionText.isEmpty() && text == m_selectionText) {
        for (const QModelIndex& row : rows) {
            if (const OtherNamesModel::Entry* e = m_model->EntryOf(row)) {
                if (e->folder && !folders) continue;
                other = true;
                paths.push_back(m_model->PathOf(e->os));
            } else if (folders || !m_model->Files()->isDir(m_model->mapToSource(row))) {
                paths.push_back(QFile::encodeName(row.data(QFileSystemModel::FilePathRole).toString()).toStdString());
            }
        }
        return other ? paths : std::vector<std::string>();
    }
    for (const QString& name : typedNames(text)) {
        const OtherNamesModel::Entry* found = nullptr;
        for (const QModelIndex& row : rows)
            if (const OtherNamesModel::Entry* e = m_model->EntryOf(row); e && !found && e->shown == name) found = e;
        for (const OtherNamesModel::Entry& e : m_model->Entries())
            if (!found && e.shown == name) found = &e;
        other = other || found;
        const std::string typed = QFile::encodeName(name).toStdString();
        paths.push_back(found ? m_model->PathOf(found->os) : typed[0] == '/' ? typed : m_model->PathOf(typed));
    }
    return other ? paths : std::vector<std::string>();
}

void AnyNameFileDialog::updateOkButton() {
    auto* box = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QPushButton* ok = box ? box->button(acceptMode() == AcceptOpen ? QDialogButtonBox::Open : QDialogButtonBox::Save)
                          : nullptr;
    if (ok && !otherNamesChosen().empty()) ok->setEnabled(true);
}

void AnyNameFileDialog::accept() {
    const std::vector<std::string> paths = otherNamesChosen();
    if (paths.empty()) {
        for (const QString& path : selectedFiles()) {
            std::string sjis, error;
            if (!sjisOfChosenPath(path, sjis, error)) {
                MessageBox(m_owner, error.c_str(), nullptr, MB_OK | MB_ICONEXCLAMATION);
                return;
            }
        }
        m_chosenOs.clear();
        QFileDialog::accept();
        return;
    }
    // The source's checks, for names it cannot look at: a folder is entered where a file is asked
    // (not possible here), a file that exists is replaced only when the user says so.
    const bool folders = fileMode() == QFileDialog::Directory;
    for (const std::string& path : paths) {
        for (const OtherNamesModel::Entry& e : m_model->Entries()) {
            if (m_model->PathOf(e.os) != path) continue;
            if (e.folder && !folders) {
                MessageBox(m_owner, folderRefusedMessage(e.sjis).c_str(), nullptr, MB_OK | MB_ICONEXCLAMATION);
                return;
            }
            if (acceptMode() == AcceptSave && !testOption(DontConfirmOverwrite) &&
                QMessageBox::warning(this, windowTitle(),
                                     tr("%1 already exists.\nDo you want to replace it?").arg(e.shown),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
                return;
        }
    }
    m_chosenOs = paths;
    QDialog::accept();
}

bool AnyNameFileDialog::Chosen(std::vector<std::string>& sjisPaths) const {
    sjisPaths.clear();
    for (const std::string& os : m_chosenOs) {
        std::string sjis;
        if (OsToSjis(os, sjis)) sjisPaths.push_back(std::move(sjis));
    }
    if (!m_chosenOs.empty()) return !sjisPaths.empty();
    for (const QString& path : selectedFiles()) {
        std::string sjis, error;
        if (!sjisOfChosenPath(path, sjis, error)) {
            MessageBox(m_owner, error.c_str(), nullptr, MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
        sjisPaths.push_back(std::move(sjis));
    }
    return !sjisPaths.empty();
}

// An entry the source leaves out, double-clicked or taken with Enter: a file is chosen; a folder
// cannot be entered, since the source lists folders by their names in Unicode.
bool AnyNameFileDialog::activate(const QModelIndex& index) {
    const OtherNamesModel::Entry* e = m_model->EntryOf(index);
    if (!e || !e->enabled) return e != nullptr;
    if (e->folder) {
        MessageBox(m_owner, folderRefusedMessage(e->sjis).c_str(), nullptr, MB_OK | MB_ICONEXCLAMATION);
        return true;
    }
    if (auto* list = findChild<QListView*>(QStringLiteral("listView")))
        list->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    accept();
    return true;
}

bool AnyNameFileDialog::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::MouseButtonDblClick) {
        if (auto* view = qobject_cast<QAbstractItemView*>(watched->parent()); view && view->viewport() == watched)
            if (activate(view->indexAt(static_cast<QMouseEvent*>(e)->position().toPoint()))) return true;
    } else if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (auto* view = qobject_cast<QAbstractItemView*>(watched); view && (key == Qt::Key_Return || key == Qt::Key_Enter))
            if (activate(view->currentIndex())) return true;
    }
    return QFileDialog::eventFilter(watched, e);
}

void AnyNameFileDialog::showEvent(QShowEvent* e) {
    m_model->Refresh();  // with the name filters the dialog was given
    QFileDialog::showEvent(e);
}

}  // namespace ui_internal
