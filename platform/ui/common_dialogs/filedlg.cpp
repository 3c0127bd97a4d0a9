// The common dialogs on Qt's own (filedlg.h): the file dialog with its filters, multiple selection and
// extra controls, the folder browser, and the enumeration of installed fonts.
#include "platform/ui/common_dialogs/filedlg.h"

#include <algorithm>
#include <cstring>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/base/osboundary.h"
#include "platform/ui/common_dialogs/anyname_dialog.h"
#include "platform/ui/window/helpers_internal.h"
#include "platform/ui/window/ui_internal.h"
#include "platform/ui/window/uitypes.h"
#include "platform/ui/window/wnd.h"
#include "zkutil/zkutil.h"

namespace {

// A title or label that may be missing.
QString unicodeOrEmpty(const char* sjis) { return ui_internal::unicodeOf(sjis ? sjis : ""); }

constexpr UINT kUnchecked = 0, kChecked = 1;

// The search goes byte by byte, which Shift-JIS permits: the second byte of a two-byte character
// is 0x40 or higher, so it is never '/' (0x2F). "/a/b.stg" gives "b.stg", a path without a slash
// comes back whole, and one ending in a slash gives an empty string.
std::string lastComponent(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// One extra control: its description, its state, and its widgets while the dialog exists.
// `checked`, `comboSel` and `enabled` hold the state before, during and after the run, so the
// getters read them and never the widgets. The four pointers are set by buildExtras and cleared by
// snapshot; `widget` is the same object as `button` or `combo` where there is one, and `group` is
// set for radio buttons only.
struct CFileDialog::Control {
    FileDlgControl desc;
    QAbstractButton* button = nullptr;
    QComboBox* combo = nullptr;
    QWidget* widget = nullptr;
    QButtonGroup* group = nullptr;
    UINT checked = kUnchecked;
    int comboSel = -1;
    bool enabled = true;
};

// Null texts become empty strings, which DoModal takes as no suffix and no proposed name.
CFileDialog::CFileDialog(BOOL openFileDialog, const char* defExt, const char* fileName, DWORD flags,
                         const char* filter, CWnd* parent)
    : m_open(openFileDialog != FALSE), m_defExt(defExt ? defExt : ""), m_fileName(fileName ? fileName : ""),
      m_filter(filter ? filter : ""), m_parent(parent) {
    m_ofn.Flags = flags;
}

// Defined here because destroying m_controls needs the complete Control type, which only this
// source file has.
CFileDialog::~CFileDialog() = default;

// Replaces all the controls and resets their state, so ticks and selections are to be set after
// this call. Labels and combo items are plain pointers whose text is read only in buildExtras, so
// the caller keeps them alive until DoModal has built the dialog. It must not be called while the
// dialog runs, since the widgets' handlers hold pointers to the Control objects.
void CFileDialog::SetExtraControls(std::vector<FileDlgControl> controls) {
    m_extraDesc = std::move(controls);
    m_controls.clear();
    for (const FileDlgControl& desc : m_extraDesc) {
        auto c = std::make_unique<Control>();
        c->desc = desc;
        m_controls.push_back(std::move(c));
    }
}

CFileDialog::Control* CFileDialog::find(int id) const {
    for (const auto& c : m_controls)
        if (c->desc.id == id) return c.get();
    return nullptr;
}

// Lays the controls out from left to right in columns. Controls go into the current column in list
// order, and a Group starts a new boxed column that takes what follows until the next Group. Radio
// buttons next to each other in the list exclude one another and any other kind ends the run:
// Radio, Radio, Check, Radio makes two groups.
void CFileDialog::buildExtras(QWidget* host) {
    auto* row = new QHBoxLayout(host);
    row->setContentsMargins(0, 0, 0, 0);
    auto* column = new QVBoxLayout;
    row->addLayout(column);
    QButtonGroup* radios = nullptr;
    for (const auto& c : m_controls) {
        const QString label = unicodeOrEmpty(c->desc.label);
        switch (c->desc.kind) {
        case FileDlgCtl::Group: {
            auto* box = new QGroupBox(label, host);
            column = new QVBoxLayout(box);
            row->addWidget(box);
            c->widget = box;
            radios = nullptr;
            break;
        }
        case FileDlgCtl::Radio:
        case FileDlgCtl::Check: {
            const bool radio = c->desc.kind == FileDlgCtl::Radio;
            QAbstractButton* b = radio ? static_cast<QAbstractButton*>(new QRadioButton(label, host))
                                       : new QCheckBox(label, host);
            if (radio) {
                if (!radios) radios = new QButtonGroup(host);
                radios->addButton(b);
                c->group = radios;
            } else {
                radios = nullptr;
            }
            // The stored state is applied before the handlers are connected, so building the
            // dialog neither writes back into the Control nor calls OnCommand.
            b->setChecked(c->checked == kChecked);
            Control* self = c.get();
            QObject::connect(b, &QAbstractButton::toggled,
                             [self](bool on) { self->checked = on ? kChecked : kUnchecked; });
            const int id = c->desc.id;
            // `clicked` comes from the user's click and not from setChecked, so CheckDlgButton
            // does not set off OnCommand. Qt emits `toggled` before `clicked`, so
            // IsDlgButtonChecked already gives the new state inside OnCommand.
            QObject::connect(b, &QAbstractButton::clicked, [this, id] {
                OnCommand(MAKEWPARAM(id, BN_CLICKED_CODE), 0);
            });
            column->addWidget(b);
            c->button = b;
            c->widget = b;
            break;
        }
        case FileDlgCtl::Combo: {
            radios = nullptr;
            if (!label.isEmpty()) column->addWidget(new QLabel(label, host));
            auto* combo = new QComboBox(host);
            for (const char* item : c->desc.items) combo->addItem(unicodeOrEmpty(item));
            // Adding the first item makes Qt select it, so the stored index is set afterwards; -1
            // brings back the empty selection. The handler is connected only after this, or the
            // automatic selection of item 0 would overwrite comboSel.
            combo->setCurrentIndex(c->comboSel);
            Control* self = c.get();
            QObject::connect(combo, &QComboBox::currentIndexChanged, [self](int i) { self->comboSel = i; });
            column->addWidget(combo);
            c->combo = combo;
            c->widget = combo;
            break;
        }
        case FileDlgCtl::Static: {
            radios = nullptr;
            auto* l = new QLabel(label, host);
            column->addWidget(l);
            c->widget = l;
            break;
        }
        }
        if (c->widget) c->widget->setEnabled(c->enabled);
    }
}

// Drops the widget pointers before the dialog, a local of DoModal, destroys the widgets. Nothing
// needs copying out here, as the handlers have kept the state current; the getters go on answering
// after DoModal, and a further DoModal starts from that state.
void CFileDialog::snapshot() {
    for (const auto& c : m_controls) {
        c->button = nullptr;
        c->combo = nullptr;
        c->widget = nullptr;
        c->group = nullptr;
    }
}

// Builds the dialog from m_ofn and the stored controls, runs it and keeps the result. On IDCANCEL,
// m_chosen still holds whatever an earlier accepted run left there.
INT_PTR CFileDialog::DoModal() {
    const HWND owner = m_parent ? m_parent->GetSafeHwnd() : nullptr;
    const std::string folder = m_ofn.lpstrInitialDir ? std::string(m_ofn.lpstrInitialDir) : CurrentDirectorySjis();
    ui_internal::AnyNameFileDialog dialog(m_parent ? m_parent->GetWidget() : nullptr, unicodeOrEmpty(m_ofn.lpstrTitle),
                                          folder, owner);
    dialog.setAcceptMode(m_open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    const DWORD flags = m_ofn.Flags;
    // Multiple selection is tested first, and its mode also demands existing files, so
    // OFN_FILEMUSTEXIST adds nothing to it. Saving always uses AnyFile, whatever these two flags
    // say.
    if (m_open && (flags & OFN_ALLOWMULTISELECT)) dialog.setFileMode(QFileDialog::ExistingFiles);
    else if (m_open && (flags & OFN_FILEMUSTEXIST)) dialog.setFileMode(QFileDialog::ExistingFile);
    else dialog.setFileMode(QFileDialog::AnyFile);
    if (m_open || !(flags & OFN_OVERWRITEPROMPT)) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!m_defExt.empty()) dialog.setDefaultSuffix(unicodeOrEmpty(m_defExt.c_str()));
    QStringList filters = ui_internal::NameFiltersOf(m_filter);
    // A proposed name with wildcards ("*.stg") is a filter, as in the window system's dialog.
    const bool nameIsFilter = m_fileName.find_first_of("*?") != std::string::npos;
    if (nameIsFilter) {
        filters.prepend(ui_internal::NamePatternsOf(unicodeOrEmpty(m_fileName.c_str())));
        m_ofn.nFilterIndex = 1;
    }
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // The filter index counts from 1 and anything out of range falls back to 1: with two
        // filters, 2 selects filters[1], while 0 and 3 select filters[0].
        const int index = m_ofn.nFilterIndex >= 1 && m_ofn.nFilterIndex <= filters.size() ? m_ofn.nFilterIndex : 1;
        dialog.selectNameFilter(filters[index - 1]);
    }
    // The name after the filter: choosing a filter while saving gives the name the filter's extension
    // ("*.*" would make "a.txt" "a.*").
    if (!nameIsFilter && !m_fileName.empty()) dialog.selectFile(ui_internal::proposedNameOf(m_fileName));
    if (!m_controls.empty()) {
        auto* host = new QWidget(&dialog);
        buildExtras(host);
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
            grid->addWidget(host, grid->rowCount(), 0, 1, grid->columnCount());
        else if (dialog.layout())
            dialog.layout()->addWidget(host);
    }
    // The extra widgets exist by now, so changes that OnInitDialog makes to the controls show at
    // once. OnDestroy likewise runs while the widgets and m_dialog are still valid, before
    // snapshot lets go of them.
    m_dialog = &dialog;
    OnInitDialog();
    const int result = dialog.exec();
    OnDestroy();
    m_dialog = nullptr;
    const QString filter = dialog.selectedNameFilter();
    snapshot();
    std::vector<std::string> chosen;
    // Chosen is asked only after acceptance, and a name it cannot carry ends as a cancel. It fills
    // a local list, so a failure leaves m_chosen as it was.
    if (result != QDialog::Accepted || !dialog.Chosen(chosen)) return IDCANCEL;
    m_chosen = std::move(chosen);
    if (!filters.isEmpty()) m_ofn.nFilterIndex = static_cast<int>(filters.indexOf(filter)) + 1;
    return IDOK;
}

std::string CFileDialog::GetPathName() const { return m_chosen.empty() ? std::string() : m_chosen.front(); }

std::string CFileDialog::GetFileName() const { return lastComponent(GetPathName()); }

// A dot at the very start does not begin an extension: ".profile" has none and its title is the
// whole name. Otherwise the last dot counts: "a.tar.gz" gives "gz", with "a.tar" as the title. A
// byte search is enough, since '.' (0x2E) cannot be the second byte of a Shift-JIS character.
std::string CFileDialog::GetFileExt() const {
    const std::string name = GetFileName();
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

std::string CFileDialog::GetFileTitle() const {
    const std::string name = GetFileName();
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// A POSITION is the index of the next path plus one, cast to a pointer, so that null can mean the
// end of the list.
POSITION CFileDialog::GetStartPosition() const {
    return m_chosen.empty() ? nullptr : reinterpret_cast<POSITION>(static_cast<UINT_PTR>(1));
}

// With two paths, position 1 returns the first and moves on to 2, and position 2 returns the
// second and becomes null. For a null `pos` the subtraction wraps around, but the test below
// returns before the index is used.
std::string CFileDialog::GetNextPathName(POSITION& pos) const {
    const size_t index = reinterpret_cast<UINT_PTR>(pos) - 1;
    if (!pos || index >= m_chosen.size()) {
        pos = nullptr;
        return std::string();
    }
    pos = index + 1 < m_chosen.size() ? reinterpret_cast<POSITION>(static_cast<UINT_PTR>(index + 2)) : nullptr;
    return m_chosen[index];
}

// Sets the state, and the live button if there is one. Ids that are unknown or belong to another
// kind are ignored, and any value other than 1 counts as unticked.
void CFileDialog::CheckDlgButton(int id, UINT check) {
    Control* c = find(id);
    if (!c || (c->desc.kind != FileDlgCtl::Radio && c->desc.kind != FileDlgCtl::Check)) return;
    c->checked = check == kChecked ? kChecked : kUnchecked;
    if (c->button) {
        // A radio button of a group can only be unticked with the group's exclusion lifted.
        if (c->group) c->group->setExclusive(false);
        c->button->setChecked(c->checked == kChecked);
        if (c->group) c->group->setExclusive(true);
    } else if (c->checked == kChecked && c->desc.kind == FileDlgCtl::Radio) {
        // Before the dialog runs the group's exclusion is kept here.
        // Walk the run of radio buttons that holds `c` and untick the others.
        size_t at = 0;
        while (m_controls[at].get() != c) ++at;
        // The same run of neighbouring radio buttons that buildExtras puts into one group. For
        // Check, Radio, Radio, Static with `at` at 2, `first` becomes 1 and `last` stays 2, so
        // only entry 1 is unticked.
        size_t first = at, last = at;
        while (first > 0 && m_controls[first - 1]->desc.kind == FileDlgCtl::Radio) --first;
        while (last + 1 < m_controls.size() && m_controls[last + 1]->desc.kind == FileDlgCtl::Radio) ++last;
        for (size_t i = first; i <= last; ++i)
            if (i != at) m_controls[i]->checked = kUnchecked;
    }
}

UINT CFileDialog::IsDlgButtonChecked(int id) const {
    const Control* c = find(id);
    return c ? c->checked : kUnchecked;
}

// The others are unticked one by one because CheckDlgButton lifts the group's exclusion while it
// sets a live button. With 10, 12 and 11, it clears 10 and 12 and then ticks 11. `id` is ticked
// even if it lies outside the range.
void CFileDialog::CheckRadioButton(int first, int last, int id) {
    for (const auto& c : m_controls)
        if (c->desc.kind == FileDlgCtl::Radio && c->desc.id >= first && c->desc.id <= last && c->desc.id != id)
            CheckDlgButton(c->desc.id, kUnchecked);
    CheckDlgButton(id, kChecked);
}

// Works before the dialog runs too: the flag is kept and buildExtras applies it to the new widget.
void CFileDialog::EnableDlgItem(int id, BOOL enable) {
    if (Control* c = find(id)) {
        c->enabled = enable != FALSE;
        if (c->widget) c->widget->setEnabled(c->enabled);
    }
}

BOOL CFileDialog::IsDlgItemEnabled(int id) const {
    const Control* c = find(id);
    return c && c->enabled ? TRUE : FALSE;
}

int CFileDialog::GetComboCurSel(int id) const {
    const Control* c = find(id);
    return c && c->desc.kind == FileDlgCtl::Combo ? c->comboSel : -1;
}

// An index outside the items, negative ones included, clears the selection and is stored as -1.
void CFileDialog::SetComboCurSel(int id, int index) {
    Control* c = find(id);
    if (!c || c->desc.kind != FileDlgCtl::Combo) return;
    c->comboSel = index >= 0 && index < static_cast<int>(c->desc.items.size()) ? index : -1;
    if (c->combo) c->combo->setCurrentIndex(c->comboSel);
}

// ---- The folder browser ------------------------------------------------------------------------------

LPITEMIDLIST SHBrowseForFolder(BROWSEINFO* info) {
    // Null means no `info` or no folder chosen. Otherwise the caller owns the returned list and
    // releases it with CoTaskMemFree. pidlRoot only supplies the prompt's initial folder, and
    // pszDisplayName must have room for MAX_PATH bytes.
    if (!info) return nullptr;
    FolderPrompt prompt;
    if (info->lpszTitle) prompt.title = info->lpszTitle;
    if (info->pidlRoot) prompt.initialFolder = info->pidlRoot->path;
    if (!PromptForFolder(info->hwndOwner, prompt)) return nullptr;
    if (info->pszDisplayName) {
        // The folder's own name, cut on a character boundary to fit the buffer.
        const std::string name = lastComponent(prompt.chosen);
        size_t n = 0;
        // A step is one whole character, and one byte is kept for the terminator. With MAX_PATH -
        // 2 bytes taken, a one-byte character still fits but a two-byte one ends the copy. A lead
        // byte at the very end of the name, with no second byte, is left out as well.
        while (n < name.size()) {
            const size_t step = isDBCSLeadByte(static_cast<unsigned char>(name[n])) ? 2 : 1;
            if (n + step > static_cast<size_t>(MAX_PATH - 1) || n + step > name.size()) break;
            n += step;
        }
        std::memcpy(info->pszDisplayName, name.data(), n);
        info->pszDisplayName[n] = '\0';
    }
    return new ITEMIDLIST{prompt.chosen};
}

// `path` must hold MAX_PATH bytes. A path that would not fit with its terminator is refused rather
// than cut, and the buffer is then left untouched.
BOOL SHGetPathFromIDList(LPCITEMIDLIST pidl, char* path) {
    if (!pidl || !path || pidl->path.size() >= static_cast<size_t>(MAX_PATH)) return FALSE;
    std::memcpy(path, pidl->path.c_str(), pidl->path.size() + 1);
    return TRUE;
}

// Takes only what SHBrowseForFolder returned, since the pointer is deleted as an ITEMIDLIST; null
// does nothing.
void CoTaskMemFree(void* pidl) { delete static_cast<ITEMIDLIST*>(pidl); }

// ---- Installed fonts ---------------------------------------------------------------------------------

std::string InstalledFaceOf(const std::string& face) {
    // Gives the family Qt really uses for `face`, so a face that is not installed yields the name
    // of its substitute. The result is empty if Shift-JIS cannot carry that name exactly. The copy
    // stops at LF_FACESIZE - 1 bytes, so the zeroed record keeps its terminator.
    LOGFONT lf{};
    lf.lfHeight = -16;
    lf.lfPitchAndFamily = FIXED_PITCH;
    std::memcpy(lf.lfFaceName, face.data(), std::min<std::size_t>(face.size(), LF_FACESIZE - 1));
    const QString family = QFontInfo(ui_internal::FontFromLogFont(lf)).family();
    const std::u16string units(reinterpret_cast<const char16_t*>(family.utf16()), static_cast<size_t>(family.size()));
    std::string sjis;
    if (zk::utf16ToSjis(units.data(), units.size(), sjis) != ZK_CONV_EXACT) return {};
    return sjis;
}

// Calls `proc` once for each family and character set that passes the filters, Shift-JIS before
// ANSI, so a family with both scripts is reported twice and one with neither not at all.
// DEFAULT_CHARSET or an empty face name filters nothing. A 0 from `proc` stops the enumeration and
// is returned; otherwise the result is its last answer, or 1 if it was never called.
int EnumFontFamiliesEx(HDC__*, const LOGFONT* font, FONTENUMPROC proc, LPARAM lParam, DWORD) {
    if (!proc) return 0;
    const BYTE wantSet = font ? font->lfCharSet : DEFAULT_CHARSET;
    // The length is bounded because a name may fill the field without a terminator.
    const std::string wantFace = font ? std::string(font->lfFaceName, strnlen(font->lfFaceName, LF_FACESIZE)) : "";
    int answer = 1;
    for (const QString& family : QFontDatabase::families()) {
        // A face whose name Shift-JIS cannot carry, or that does not fit the record, cannot be chosen.
        const std::u16string units(reinterpret_cast<const char16_t*>(family.utf16()),
                                   static_cast<size_t>(family.size()));
        std::string face;
        if (zk::utf16ToSjis(units.data(), units.size(), face) != ZK_CONV_EXACT) continue;
        // The size limit also guards the copy into lfFaceName below, which takes the terminator
        // along.
        if (face.empty() || face.size() >= static_cast<size_t>(LF_FACESIZE)) continue;
        if (!wantFace.empty() && face != wantFace) continue;
        const QList<QFontDatabase::WritingSystem> systems = QFontDatabase::writingSystems(family);
        std::vector<BYTE> sets;
        if (systems.contains(QFontDatabase::Japanese)) sets.push_back(SHIFTJIS_CHARSET);
        if (systems.contains(QFontDatabase::Latin)) sets.push_back(ANSI_CHARSET);
        // The face's advances are read from its font file where it can tell; loading the face to
        // measure them costs tens of milliseconds for a large Japanese face, so it is the fallback.
        bool measured = false;
        ui_internal::FilePitch pitch;
        for (BYTE set : sets) {
            if (wantSet != DEFAULT_CHARSET && set != wantSet) continue;
            // Measured at most once per family, and only when a set passes the filter; the second
            // set reuses the figures. All of them are for a size of 16 pixels, matching the
            // lfHeight of -16 in the record.
            if (!measured && !ui_internal::FileFixedPitch(family, 16, pitch)) {
                QFont qfont(family);
                qfont.setPixelSize(16);
                const QFontMetrics fm(qfont);
                pitch.fixed = ui_internal::MeasuredFixedPitch(fm);
                pitch.ascent = fm.ascent();
                pitch.descent = fm.descent();
                pitch.aveWidth = fm.averageCharWidth();
                pitch.maxWidth = fm.maxWidth();
            }
            measured = true;
            const bool fixed = pitch.fixed;
            LOGFONT lf{};
            lf.lfHeight = -16;
            lf.lfWeight = FW_NORMAL;
            lf.lfCharSet = set;
            lf.lfPitchAndFamily = fixed ? FIXED_PITCH : VARIABLE_PITCH;
            std::memcpy(lf.lfFaceName, face.c_str(), face.size() + 1);
            TEXTMETRIC tm{};
            tm.tmAscent = pitch.ascent;
            tm.tmDescent = pitch.descent;
            tm.tmHeight = tm.tmAscent + tm.tmDescent;
            tm.tmAveCharWidth = pitch.aveWidth;
            tm.tmMaxCharWidth = pitch.maxWidth;
            tm.tmWeight = FW_NORMAL;
            tm.tmPitchAndFamily = fixed ? 0 : TMPF_FIXED_PITCH;  // the bit is set for variable pitch
            tm.tmCharSet = set;
            answer = proc(&lf, &tm, TRUETYPE_FONTTYPE, lParam);
            if (answer == 0) return 0;
        }
    }
    return answer;
}
