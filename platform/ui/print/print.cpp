// The print job of the views and the application's printer settings on QtPrintSupport: the print
// dialog (non-native, from a template), the job loop of CView, and the printer a job draws on: the
// default printer, or a PDF file when no printer exists.
#include "platform/ui/print/print.h"
#include "platform/ui/window/winapp.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <cstdlib>

#include "platform/base/hooks.h"
#include "platform/base/osboundary.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/frames/view.h"

namespace {

// The texts of this file are Shift-JIS bytes, the encoding the dialog's controls take; printer
// names and file paths from the system are UTF-8 and go through Utf8ToSjisText first.
constexpr const char* kStartFailed =
    "\x88\xf3\x8d\xfc\x82\xf0\x8a\x4a\x8e\x6e\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42"
    /* 印刷を開始できませんでした。 */;
constexpr const char* kPdfFile = "PDF \x83\x74\x83\x40\x83\x43\x83\x8b" /* PDF ファイル */;

// The numbers tie each row to the reads and writes in OnInitDialog and OnOK, so a control added
// here does nothing until both handle it. Labels share -1 because no code looks them up.
constexpr DlgControl kPrintControls[] = {
    {-1, CtlKind::Static, "\x83\x76\x83\x8a\x83\x93\x83\x5e" /* プリンタ */, 0, 0},
    {CPrintDialog::kPrinter, CtlKind::Combo, nullptr, 0, CTL_DROPDOWNLIST},
    {-1, CtlKind::Static, "\x8f\x6f\x97\xcd\x83\x74\x83\x40\x83\x43\x83\x8b" /* 出力ファイル */, 0, 0},
    {CPrintDialog::kFile, CtlKind::Edit, nullptr, 0, 0},
    {CPrintDialog::kAll, CtlKind::Radio, "\x82\xb7\x82\xd7\x82\xc4" /* すべて */, 0, CTL_GROUP},
    {CPrintDialog::kPages, CtlKind::Radio, "\x83\x79\x81\x5b\x83\x57\x8e\x77\x92\xe8" /* ページ指定 */, 0, 0},
    // Each number with its own label in front of it, on one row.
    {-1, CtlKind::Static, "\x8a\x4a\x8e\x6e\x83\x79\x81\x5b\x83\x57" /* 開始ページ */, 0, 0},
    {CPrintDialog::kFrom, CtlKind::Edit, nullptr, 0, CTL_NUMBER},
    {-1, CtlKind::Static, "\x8f\x49\x97\xb9\x83\x79\x81\x5b\x83\x57" /* 終了ページ */, 0, 0},
    {CPrintDialog::kTo, CtlKind::Edit, nullptr, 0, CTL_NUMBER},
    {-1, CtlKind::Static, "\x95\x94\x90\x94" /* 部数 */, 0, 0},
    {CPrintDialog::kCopies, CtlKind::Edit, nullptr, 0, CTL_NUMBER},
    {IDOK, CtlKind::Button, "OK", 0, CTL_DEFAULT},
    {IDCANCEL, CtlKind::Button, "\x83\x4c\x83\x83\x83\x93\x83\x5a\x83\x8b" /* キャンセル */, 0, 0},
};
constexpr DlgTemplate kPrintTemplate{0, "\x88\xf3\x8d\xfc" /* 印刷 */, kPrintControls};

// The setup has no page or copy controls, which is why OnInitDialog and OnOK branch on m_setup
// before they touch those numbers.
constexpr DlgControl kSetupControls[] = {
    {-1, CtlKind::Static, "\x83\x76\x83\x8a\x83\x93\x83\x5e" /* プリンタ */, 0, 0},
    {CPrintDialog::kPrinter, CtlKind::Combo, nullptr, 0, CTL_DROPDOWNLIST},
    {-1, CtlKind::Static, "\x8f\x6f\x97\xcd\x83\x74\x83\x40\x83\x43\x83\x8b" /* 出力ファイル */, 0, 0},
    {CPrintDialog::kFile, CtlKind::Edit, nullptr, 0, 0},
    {CPrintDialog::kPortrait, CtlKind::Radio, "\x8f\x63" /* 縦 */, 0, CTL_GROUP},
    {CPrintDialog::kLandscape, CtlKind::Radio, "\x89\xa1" /* 横 */, 0, 0},
    {IDOK, CtlKind::Button, "OK", 0, CTL_DEFAULT},
    {IDCANCEL, CtlKind::Button, "\x83\x4c\x83\x83\x83\x93\x83\x5a\x83\x8b" /* キャンセル */, 0, 0},
};
constexpr DlgTemplate kSetupTemplate{0,
                                     "\x83\x76\x83\x8a\x83\x93\x83\x5e\x82\xcc\x90\xdd\x92\xe8" /* プリンタの設定 */,
                                     kSetupControls};

// Gives an empty string when the text cannot be carried in Shift-JIS. A printer with such a name
// still gets its own, blank row in the combo, so the rows stay in step with m_printers.
std::string Utf8ToSjisText(const std::string& utf8) {
    std::string sjis;
    return OsToSjis(utf8, sjis) ? sjis : std::string();
}

// Only OnOK writes to the application's settings and to the caller's m_pd, so a cancelled dialog
// leaves both as they were. The caller's CPrintDialog is held by reference and must outlive the
// window.
class PrintDialogWindow : public CDialog {
public:
    PrintDialogWindow(CPrintDialog& data, bool setup)
        : CDialog(setup ? kSetupTemplate : kPrintTemplate), m_data(data), m_setup(setup) {}

    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        const PrinterSettings& settings = AppPrinterSettings();
        m_printers = AvailablePrinters();
        CComboBox combo;
        combo.SubclassDlgItem(CPrintDialog::kPrinter, this);
        // Starts on the row after the last printer, which is where the PDF entry is added below.
        // With two printers the rows are 0 and 1 and the PDF file is 2; it stays selected when the
        // settings name no printer or one that is gone.
        int selected = static_cast<int>(m_printers.size());
        for (std::size_t i = 0; i < m_printers.size(); ++i) {
            combo.AddString(Utf8ToSjisText(m_printers[i]).c_str());
            if (m_printers[i] == settings.printerName) selected = static_cast<int>(i);
        }
        combo.AddString(kPdfFile);
        combo.SetCurSel(selected);
        SetDlgItemText(CPrintDialog::kFile, Utf8ToSjisText(settings.outputFile).c_str());
        if (m_setup) {
            CheckDlgButton(settings.orientation == DMORIENT_LANDSCAPE ? CPrintDialog::kLandscape : CPrintDialog::kPortrait,
                           BST_CHECKED);
            return TRUE;
        }
        CheckDlgButton((m_data.m_pd.Flags & PD_PAGENUMS) ? CPrintDialog::kPages : CPrintDialog::kAll, BST_CHECKED);
        // The fields show the range cut to the job's limits: the default 1 to 65535 in a job of 10
        // pages appears as 1 to 10.
        SetDlgItemInt(CPrintDialog::kFrom, m_data.m_pd.nFromPage < m_data.m_pd.nMinPage ? m_data.m_pd.nMinPage
                                                                                          : m_data.m_pd.nFromPage);
        SetDlgItemInt(CPrintDialog::kTo, m_data.m_pd.nToPage > m_data.m_pd.nMaxPage ? m_data.m_pd.nMaxPage
                                                                                    : m_data.m_pd.nToPage);
        SetDlgItemInt(CPrintDialog::kCopies, m_data.m_pd.nCopies ? m_data.m_pd.nCopies : 1);
        return TRUE;
    }

    void OnOK() override {
        PrinterSettings& settings = AppPrinterSettings();
        CComboBox combo;
        combo.SubclassDlgItem(CPrintDialog::kPrinter, this);
        const int index = combo.GetCurSel();
        // The PDF row lies past the end of m_printers, so it yields an empty name, which
        // MakePrinter takes as the PDF file. The name is taken from m_printers and not from the
        // combo's text because the settings hold UTF-8.
        settings.printerName = index >= 0 && index < static_cast<int>(m_printers.size()) ? m_printers[index] : std::string();
        std::string file, os;
        GetDlgItemText(CPrintDialog::kFile, file);
        // A path that cannot be converted is stored as empty, and PdfOutputFile then derives one
        // from the document.
        settings.outputFile = SjisToOs(file, os) ? os : std::string();
        if (m_setup) {
            settings.orientation = IsDlgButtonChecked(CPrintDialog::kLandscape) ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
        } else {
            PRINTDLG& pd = m_data.m_pd;
            // Both flags go first so that choosing all pages leaves neither set; GetFromPage and
            // GetToPage then answer with the job's limits and ignore nFromPage and nToPage.
            pd.Flags &= ~(PD_PAGENUMS | PD_SELECTION);
            if (IsDlgButtonChecked(CPrintDialog::kPages)) {
                pd.Flags |= PD_PAGENUMS;
                // Pages outside the job's range are brought into it, and an inverted range turned round.
                auto clamp = [&](UINT page) {
                    // In a job of pages 1 to 10, 0 becomes 1 and 25 becomes 10. The comparison is
                    // made on the full UINT before the cast, so a large number cannot wrap into a
                    // valid page.
                    return static_cast<WORD>(page < pd.nMinPage ? pd.nMinPage : page > pd.nMaxPage ? pd.nMaxPage : page);
                };
                pd.nFromPage = clamp(GetDlgItemInt(CPrintDialog::kFrom, nullptr, FALSE));
                pd.nToPage = clamp(GetDlgItemInt(CPrintDialog::kTo, nullptr, FALSE));
                if (pd.nToPage < pd.nFromPage) std::swap(pd.nFromPage, pd.nToPage);
            }
            const UINT copies = GetDlgItemInt(CPrintDialog::kCopies, nullptr, FALSE);
            // Copies are held to 1 to 999: 0 gives 1 and 5000 gives 999.
            pd.nCopies = static_cast<WORD>(copies < 1 ? 1 : copies > 999 ? 999 : copies);
        }
        CDialog::OnOK();
    }

private:
    CPrintDialog& m_data;
    bool m_setup;
    std::vector<std::string> m_printers;
};

// The title becomes a single file name, so "a/b" gives "a_b.pdf" and not a file in a folder "a".
// An empty title falls back to a fixed name, and a missing or empty HOME to the current folder.
std::string DefaultOutputFile(const std::string& title) {
    std::string name = title.empty() ? std::string("zuka") : title;
    for (char& c : name)
        if (c == '/') c = '_';
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/" + name + ".pdf";
}

}  // namespace

// ---- The dialog ----------------------------------------------------------------------------------------

CPrintDialog::CPrintDialog(BOOL printSetupOnly, DWORD flags) {
    m_pd.Flags = flags | (printSetupOnly ? PD_PRINTSETUP : 0);
}

INT_PTR CPrintDialog::DoModal() {
    // Loaded once only, because LoadPrinterDefaults overwrites the printer and the paper size, and
    // with them what the user chose earlier.
    if (!AppPrinterSettings().known) LoadPrinterDefaults();
    PrintDialogWindow dialog(*this, (m_pd.Flags & PD_PRINTSETUP) != 0);
    return dialog.DoModal();
}

// The from and to fields count only while PD_PAGENUMS is set. With limits 1 and 12 and the flag
// clear, the job runs from 1 to 12 whatever those fields hold.
int CPrintDialog::GetFromPage() const { return (m_pd.Flags & PD_PAGENUMS) ? m_pd.nFromPage : m_pd.nMinPage; }
int CPrintDialog::GetToPage() const { return (m_pd.Flags & PD_PAGENUMS) ? m_pd.nToPage : m_pd.nMaxPage; }

// A maximum of 0xFFFF stands for a job whose length is not known yet; CView::OnPrepareDC tests for
// that value.
CPrintInfo::CPrintInfo() : m_pPD(std::make_unique<CPrintDialog>(FALSE, PD_ALLPAGES | PD_NOSELECTION)) {
    m_pPD->m_pd.nMinPage = 1;
    m_pPD->m_pd.nMaxPage = 0xFFFF;
}
CPrintInfo::~CPrintInfo() = default;
UINT CPrintInfo::GetFromPage() const { return static_cast<UINT>(m_pPD->GetFromPage()); }
UINT CPrintInfo::GetToPage() const { return static_cast<UINT>(m_pPD->GetToPage()); }

// ---- The printer settings ------------------------------------------------------------------------------

PrinterSettings& AppPrinterSettings() {
    // One instance for the whole process, handed out by reference: what the dialog stores here is
    // what the next MakePrinter reads.
    static PrinterSettings settings;
    return settings;
}

std::vector<std::string> AvailablePrinters() {
    std::vector<std::string> names;
    for (const QString& name : QPrinterInfo::availablePrinterNames()) names.push_back(name.toStdString());
    return names;
}

// Resets the printer and the paper but keeps the orientation, the output file and the resolution.
// The paper starts as 210 by 297 mm and keeps that size when there is no default printer or its
// page size is unusable.
bool LoadPrinterDefaults() {
    PrinterSettings& settings = AppPrinterSettings();
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    settings.printerName.clear();
    settings.paperWidth = 2100;
    settings.paperLength = 2970;
    if (!info.isNull()) {
        settings.printerName = info.printerName().toStdString();
        const QSizeF mm = info.defaultPageSize().size(QPageSize::Millimeter);
        if (mm.width() >= 0.1 && mm.height() >= 0.1) {
            // Millimetres become tenths, rounded to the nearest: 215.9 mm is stored as 2159.
            settings.paperWidth = static_cast<int>(mm.width() * 10 + 0.5);
            settings.paperLength = static_cast<int>(mm.height() * 10 + 0.5);
        }
    }
    settings.known = true;
    return true;
}

// The suffix is added to the whole path, so "plan.dat" gives "plan.dat.pdf". The result depends
// only on the arguments, which lets OnFilePrint call it again to learn the name MakePrinter used.
std::string PdfOutputFile(const PrinterSettings& settings, const std::string& title, const std::string& docPath) {
    if (!settings.outputFile.empty()) return settings.outputFile;
    std::string utf8;
    // The document's own folder, where its user looks for it.
    if (!docPath.empty() && SjisToOs(docPath, utf8)) return utf8 + ".pdf";
    return SjisToOs(title, utf8) ? DefaultOutputFile(utf8) : DefaultOutputFile({});
}

std::unique_ptr<QPrinter> MakePrinter(const PrinterSettings& settings, const std::string& title,
                                      const std::string& docPath) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (settings.printerName.empty()) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(QString::fromStdString(PdfOutputFile(settings, title, docPath)));
    } else {
        printer->setPrinterName(QString::fromStdString(settings.printerName));
    }
    printer->setResolution(settings.resolution);
    // Puts the origin at the corner of the paper instead of the printable area, in line with the
    // zero margins below and with the full sheet OnFilePrint measures.
    printer->setFullPage(true);
    // The exact match keeps Qt from replacing a size with a standard one that is merely close.
    const QPageSize size(QSizeF(settings.paperWidth / 10.0, settings.paperLength / 10.0), QPageSize::Millimeter,
                         QString(), QPageSize::ExactMatch);
    // The settings keep the size as in portrait and the layout turns it: 2100 by 2970 in landscape
    // is a sheet 297 mm wide and 210 mm high.
    QPageLayout layout(size,
                       settings.orientation == DMORIENT_LANDSCAPE ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    printer->setPageLayout(layout);
    std::string utf8;
    printer->setDocName(SjisToOs(title, utf8) ? QString::fromStdString(utf8) : QStringLiteral("zuka"));
    return printer;
}

// ---- The job of a view ---------------------------------------------------------------------------------

void CWinApp::OnFilePrintSetup() {
    // Nothing is read back from this object, since OnOK has already put the choices into
    // AppPrinterSettings.
    CPrintDialog dialog(TRUE, PD_NOSELECTION | PD_NOPAGENUMS | PD_USEDEVMODECOPIESANDCOLLATE | PD_HIDEPRINTTOFILE);
    dialog.DoModal();
}

// Without a known last page the job ends after page 1: on page 2 the flag turns false and
// OnFilePrint leaves its loop. A view that finds its end while printing overrides this and sets
// the flag itself.
void CView::OnPrepareDC(CDC* /*pDC*/, CPrintInfo* pInfo) {
    if (pInfo && pInfo->GetMaxPage() == 0xFFFF) pInfo->m_bContinuePrinting = pInfo->m_nCurPage <= 1;
}

// A view sets its page limits on pInfo before this call, as the dialog shows them and clamps to
// them. The defaults are loaded ahead of the early return because a direct job skips the dialog
// but still prints with those settings.
BOOL CView::DoPreparePrinting(CPrintInfo* pInfo) {
    if (!pInfo) return FALSE;
    if (!AppPrinterSettings().known) LoadPrinterDefaults();
    if (pInfo->m_bPreview || pInfo->m_bDirect) return TRUE;
    return pInfo->m_pPD->DoModal() == IDOK ? TRUE : FALSE;
}

void CView::OnFilePrint(BOOL direct) {
    CPrintInfo info;
    info.m_bDirect = direct;
    if (!OnPreparePrinting(&info)) return;
    CDocument* doc = GetDocument();
    const std::string title = doc ? doc->GetTitle() : std::string();
    const std::string path = doc ? doc->GetPathName() : std::string();
    std::unique_ptr<QPrinter> printer = MakePrinter(AppPrinterSettings(), title, path);
    if (AppPrinterSettings().printerName.empty()) info.m_strPdfFile = PdfOutputFile(AppPrinterSettings(), title, path);
    printer->setCopyCount(info.m_pPD->m_pd.nCopies ? info.m_pPD->m_pd.nCopies : 1);
    // Declared after the printer so that it is destroyed before the device it paints on; the DC
    // below holds a bare pointer to it and goes first.
    QPainter painter;
    if (!painter.begin(printer.get())) {
        info.m_strPdfFile.clear();
        AfxMessageBox(kStartFailed, MB_OK | MB_ICONEXCLAMATION);
        // On this path OnBeginPrinting has not run and there is no DC, so an override of
        // OnEndPrinting must accept null. The file name is cleared above because no file was
        // written.
        OnEndPrinting(nullptr, &info);
        return;
    }
    const QRect page = printer->pageLayout().fullRectPixels(printer->resolution());
    CPrinterDC dc(&painter, page.width(), page.height(), printer->resolution());
    OnBeginPrinting(&dc, &info);
    // Read after OnBeginPrinting, so a view may lay out its pages with the DC's metrics there and
    // set the last page. Later changes to the limits do not move the end of the loop; only
    // m_bContinuePrinting stops it early.
    const UINT from = info.GetFromPage(), to = info.GetToPage();
    bool first = true;
    for (info.m_nCurPage = from; info.m_nCurPage <= to; ++info.m_nCurPage) {
        OnPrepareDC(&dc, &info);
        if (!info.m_bContinuePrinting) break;
        // The painter opens on the first sheet, so pages 3 to 5 need two new sheets. OnPrepareDC
        // is asked first, or a job ending there would leave a blank sheet behind.
        if (!first) printer->newPage();
        first = false;
        // Set afresh for each page, so a view that shrinks the rectangle for a header does not
        // affect the next one.
        info.m_rectDraw = RECT{0, 0, dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES)};
        OnPrint(&dc, &info);
    }
    // Finishes the output before OnEndPrinting, which may therefore read the DC's measurements but
    // can no longer draw on it.
    painter.end();
    OnEndPrinting(&dc, &info);
}
