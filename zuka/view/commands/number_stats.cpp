// Number statistics over a box selection (sum, average, population standard deviation, differences
// to the line above), the clipboard's enhanced-metafile image written to a file with a tag line that
// names it, and the help look-up of the word at the cursor.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/hooks.h"
#include "platform/ui/clipboard/clipboard.h"
#include "platform/ui/commands/cmdtarget.h"
#include "platform/ui/common_dialogs/filedlg.h"
#include "platform/ui/paint/dc.h"
#include "zuka/document/file_writer.h"
#include "zuka/settings/app_options.h"
#include "zuka/view/commands/number_stats.h"
#include "zuka/view/pane/view_internal.h"
#include "zuka/view/view.h"
#include "zuka/view/view_services.h"

namespace {

using view_internal::kOpenFailed;
using view_internal::kEmptyFailed;
using view_internal::kSetFailed;

constexpr const char* kSumLabel = "\x8d\x87\x8c\x76\x81\x46";                       // 合計：
constexpr const char* kAverageLabel = "\x95\xbd\x8b\xcf\x81\x46";                   // 平均：
constexpr const char* kStdDevLabel = "\x95\x57\x8f\x80\x95\xce\x8d\xb7\x81\x46";    // 標準偏差：
constexpr const char* kImageWriteFailed =
    "\x83\x74\x83\x40\x83\x43\x83\x8b '%s' \x82\xc9\x89\xe6\x91\x9c\x82\xf0\x8f\x91\x82\xab\x8d\x9e\x82\xdf"
    "\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42";  // ファイル '%s' に画像を書き込めませんでした。

std::string FormatG(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The folder part of a path, up to and including its last '/'; empty for a bare name.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

double ParseNumberInRange(const char* begin, const char* end, int* found) {
    if (found) *found = 0;
    double value = 0.0;
    bool point = false;
    int decimals = 0;
    for (const char* p = begin; p && p < end; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
            if (found) *found = 1;
            if (point) ++decimals;
        } else if (c == '.') {
            if (point) break;  // a second '.' ends the number
            point = true;
        }
    }
    // The decimals are counted, not kept as a power of ten in a fixed-width integer, so that any
    // number of them divides correctly.
    return decimals ? value / std::pow(10.0, decimals) : value;
}

std::vector<CZukaView::BoxNumber> CZukaView::ReadBoxNumbers(int* topOut, std::vector<int>* endOffsets) const {
    std::vector<BoxNumber> numbers;
    int top, bottom, left, right;
    GetBoxBounds(top, bottom, left, right);
    if (topOut) *topOut = top;
    const ColumnRules rules = GetColumnRules();
    for (int row = top; row <= bottom && row < m_displayLineCount; ++row) {
        int length = 0, rest = 0, indent = 0;
        const char* text = GetDisplayLine(row, length, rest, indent);
        const int textLength = text ? LengthWithoutNewline(text, length) : 0;
        int leftColumn = left, rightColumn = right + 1;
        const int from = text ? OffsetAtColumn(rules, text, textLength, indent, leftColumn) : 0;
        const int to = text ? OffsetAtColumn(rules, text, textLength, indent, rightColumn) : 0;
        BoxNumber n;
        int found = 0;
        if (text && to > from) n.value = ParseNumberInRange(text + from, text + to, &found);
        n.found = found != 0;
        numbers.push_back(n);
        if (endOffsets) endOffsets->push_back(to);
    }
    return numbers;
}

void CZukaView::OnUpdateBoxStatistics(CCmdUI* cmdUI) {
    cmdUI->Enable(HasSelection() && m_bBoxSelection ? TRUE : FALSE);
}

void CZukaView::OnSumNumbers() {
    double sum = 0.0;
    for (const BoxNumber& n : ReadBoxNumbers()) sum += n.value;
    CopyResultToClipboard(FormatG(sum), kSumLabel);
}

void CZukaView::OnAverageNumbers() {
    double sum = 0.0;
    int count = 0;
    for (const BoxNumber& n : ReadBoxNumbers()) {
        if (!n.found) continue;
        sum += n.value;
        ++count;
    }
    if (count == 0) return;
    CopyResultToClipboard(FormatG(sum / count), kAverageLabel);
}

void CZukaView::OnStdDevNumbers() {
    double n = 0, sx = 0, sxx = 0;
    for (const BoxNumber& b : ReadBoxNumbers()) {
        if (!b.found) continue;
        n += 1;
        sx += b.value;
        sxx += b.value * b.value;
    }
    if (n == 0) return;
    // Rounding can leave the variance of equal numbers a hair below zero.
    const double variance = std::max(0.0, (sxx - sx * sx / n) / n);
    CopyResultToClipboard(FormatG(std::sqrt(variance)), kStdDevLabel);
}

void CZukaView::OnInsertDifferences() {
    int top = 0;
    std::vector<int> ends;
    const std::vector<BoxNumber> numbers = ReadBoxNumbers(&top, &ends);
    // Insertion refuses to work while a box selection exists.
    ClearSelection();
    double previous = 0.0;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const double diff = numbers[i].value - previous;
        previous = numbers[i].value;
        if (i == 0) continue;
        const std::string text = " " + FormatG(diff);
        m_cursor = DisplayPos{top + static_cast<int>(i), ends[i]};
        InsertAtCursor(text.data(), static_cast<int>(text.size()), 0, 0);
    }
    InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CZukaView::CopyResultToClipboard(const std::string& value, const char* label) {
    // The view's window owns the clipboard, so that the data is there for other programs to take.
    if (!OpenClipboard(m_hWnd)) {
        AfxMessageBox(kOpenFailed, MB_OK);
        return;
    }
    if (!EmptyClipboard()) {
        AfxMessageBox(kEmptyFailed, MB_OK);
        CloseClipboard();
        return;
    }
    ViewServices().SetStatusText(std::string(label) + " " + value);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, value.size() + 1);
    void* bytes = block ? GlobalLock(block) : nullptr;
    if (bytes) {
        std::memcpy(bytes, value.c_str(), value.size() + 1);
        GlobalUnlock(block);
    }
    if (!bytes || !SetClipboardData(CF_TEXT, block)) AfxMessageBox(kSetFailed, MB_OK);
    CloseClipboard();
}

// ---- The metafile image ----------------------------------------------------------------------------

void CZukaView::OnUpdatePasteMetafileImage(CCmdUI* cmdUI) {
    BOOL offered = FALSE;
    if (OpenClipboard(m_hWnd)) {
        offered = IsClipboardFormatAvailable(CF_ENHMETAFILE);
        CloseClipboard();
    }
    cmdUI->Enable(offered);
}

std::string CZukaView::MetafileTagText(const std::string& imagePath, const std::string& docPath) {
    std::string path = imagePath;
    // Folders compare as Linux paths: case matters and '/' separates.
    if (!docPath.empty()) {
        const std::string folder = FolderOf(docPath);
        if (!folder.empty() && FolderOf(imagePath) == folder) path = imagePath.substr(folder.size());
    }
    return "## img=\"" + path + "\"";
}

void CZukaView::OnPasteMetafileImage() {
    if (!OpenClipboard(m_hWnd)) return;
    HANDLE image = GetClipboardData(CF_ENHMETAFILE);
    if (!image) {
        CloseClipboard();
        return;
    }
    const char* data = static_cast<const char*>(GlobalLock(image));
    const std::string bytes = data ? std::string(data, GlobalSize(image)) : std::string();
    GlobalUnlock(image);
    // The save dialog with the initial name "*.emf", which the dialog takes as its filter.
    FileNamePrompt prompt;
    prompt.open = false;
    prompt.defaultExt = "emf";
    prompt.filter = "*.emf|*.emf||";
    prompt.flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    if (!PromptForFileName(nullptr, prompt) || prompt.fileName.empty()) {
        CloseClipboard();
        return;
    }
    const std::string path = prompt.fileName;
    // The image goes in whole or not at all: written beside the target and renamed over it. The tag
    // line names only a file that is there.
    CFileReplacement file;
    std::string error;
    const CAppOptions* options = ZukaApp().options;
    bool written = file.Begin(path, options ? options->appOptions : 0, &error) && file.Write(bytes) &&
                   file.Finish() && file.Commit();
    if (!written) {
        file.Discard();
        CloseClipboard();
        char text[1024];
        std::snprintf(text, sizeof text, kImageWriteFailed, path.c_str());
        AfxMessageBox(text, MB_OK);
        return;
    }
    CZukaDoc* doc = GetDocument();
    const std::string tag = MetafileTagText(path, doc ? doc->GetPathName() : std::string());
    if (doc) doc->m_undo.BeginUndoGroup(0);
    OpenLineAbove("\n");  // an empty line, no indent
    InsertAtCursor(tag.data(), static_cast<int>(tag.size()), 1, 0);
    if (doc) doc->m_undo.EndUndoGroup();
    CloseClipboard();
}
