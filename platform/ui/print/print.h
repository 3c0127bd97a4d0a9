// Printing on QtPrintSupport with the class library's shapes: the print job's information (CPrintInfo),
// the print dialog's data and its non-native dialog, a printer DC that draws with GDI semantics in the
// printer's device units, and the application's printer settings (orientation, paper size, output).
// Where no printer exists the printer is a PDF file.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/paint/dc.h"

class QPagedPaintDevice;
class QPainter;
class QPaintDevice;
class QPrinter;

// ---- The print dialog's data -------------------------------------------------------------------------
inline constexpr DWORD PD_ALLPAGES = 0x0000;
inline constexpr DWORD PD_SELECTION = 0x0001;
inline constexpr DWORD PD_PAGENUMS = 0x0002;
inline constexpr DWORD PD_NOSELECTION = 0x0004;
inline constexpr DWORD PD_NOPAGENUMS = 0x0008;
inline constexpr DWORD PD_PRINTTOFILE = 0x0020;
inline constexpr DWORD PD_PRINTSETUP = 0x0040;
inline constexpr DWORD PD_USEDEVMODECOPIESANDCOLLATE = 0x00040000;
inline constexpr DWORD PD_HIDEPRINTTOFILE = 0x00100000;

inline constexpr short DMORIENT_PORTRAIT = 1;
inline constexpr short DMORIENT_LANDSCAPE = 2;

struct PRINTDLG {
    DWORD Flags = PD_ALLPAGES;
    WORD nFromPage = 1;
    WORD nToPage = 0xFFFF;
    WORD nMinPage = 1;
    WORD nMaxPage = 0xFFFF;
    WORD nCopies = 1;
};

// The print dialog: the printer (the printers there are, and a PDF file), the output file, the pages
// and the copies, on a dialog built from its own template so that it is driven through its control
// numbers. For the setup (PD_PRINTSETUP) it offers the printer and the orientation only.
class CPrintDialog {
public:
    // Control numbers of the dialog.
    static constexpr int kPrinter = 1139;      // combo of printers; the last item is the PDF file
    static constexpr int kFile = 1152;         // the output file of the PDF printer
    static constexpr int kAll = 1056;          // radio: all pages
    static constexpr int kPages = 1058;        // radio: the pages from .. to
    static constexpr int kFrom = 1152 + 1;     // first page
    static constexpr int kTo = 1152 + 2;       // last page
    static constexpr int kCopies = 1154 + 1;   // number of copies
    static constexpr int kPortrait = 1056 + 100;   // radio: portrait (setup)
    static constexpr int kLandscape = 1057 + 100;  // radio: landscape (setup)

    explicit CPrintDialog(BOOL printSetupOnly, DWORD flags = PD_ALLPAGES);
    // IDOK with the choices taken into the application's printer settings and m_pd; IDCANCEL.
    INT_PTR DoModal();
    int GetFromPage() const;
    int GetToPage() const;
    BOOL PrintAll() const { return !(m_pd.Flags & (PD_PAGENUMS | PD_SELECTION)); }
    PRINTDLG m_pd;
};

// ---- The print job -----------------------------------------------------------------------------------
struct CPrintInfo {
    CPrintInfo();
    ~CPrintInfo();
    CPrintInfo(const CPrintInfo&) = delete;
    CPrintInfo& operator=(const CPrintInfo&) = delete;

    void SetMinPage(UINT page) { m_pPD->m_pd.nMinPage = static_cast<WORD>(page); }
    void SetMaxPage(UINT page) { m_pPD->m_pd.nMaxPage = static_cast<WORD>(page > 0xFFFF ? 0xFFFF : page); }
    UINT GetMinPage() const { return m_pPD->m_pd.nMinPage; }
    UINT GetMaxPage() const { return m_pPD->m_pd.nMaxPage; }
    UINT GetFromPage() const;
    UINT GetToPage() const;

    std::unique_ptr<CPrintDialog> m_pPD;
    BOOL m_bDirect = FALSE;         // no print dialog (57608)
    BOOL m_bPreview = FALSE;        // the job draws a preview
    BOOL m_bContinuePrinting = TRUE;
    UINT m_nCurPage = 1;
    UINT m_nNumPreviewPages = 1;
    RECT m_rectDraw{};              // the sheet in device units
    std::string m_strPdfFile;       // the PDF file the job writes (UTF-8); empty for a printer
    void* m_lpUserData = nullptr;
};

// ---- The printer DC ----------------------------------------------------------------------------------
// GDI drawing in device units on a painter: a printer page, or the picture of a sheet in the preview.
// Text is laid on the cell grid of the selected font (its LOGFONT width, else half its height; a
// double-byte character takes two cells) and each call draws one glyph run for a run of characters
// of one font. Every call can be recorded as a line of text, so that two DCs are compared.
class CPrinterDC : public CDC {
public:
    // Draws on the painter (not owned), whose device has `width` × `height` units and `dpi` per inch.
    CPrinterDC(QPainter* painter, int width, int height, int dpi);
    ~CPrinterDC() override;

    BOOL GetTextMetrics(TEXTMETRIC* metrics) const override;
    SIZE GetTextExtent(const char* text, int length) const override;
    BOOL TextOut(int x, int y, const char* text, int length) override;
    BOOL ExtTextOut(int x, int y, UINT options, const RECT* rect, const char* text, int length,
                    const int* dx) override;
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF color) override;
    BOOL LineTo(int x, int y) override;
    BOOL Rectangle(int left, int top, int right, int bottom) override;
    BOOL Polygon(const POINT* points, int count) override;
    int GetDeviceCaps(int index) const override;

    // Each drawing call appends one line ("text x y font-height weight bytes", "line ...") here.
    std::vector<std::string>* m_pRecord = nullptr;
    QPainter* painter() const { return m_painter; }
    // Glyph runs drawn (one per TextOut of a run of one font).
    long long m_glyphRuns = 0;

private:
    struct Fonts;
    QPainter* m_painter;
    int m_width, m_height, m_dpi;
    std::unique_ptr<Fonts> m_fonts;
};

// The installed face (Shift-JIS) that a printer DC draws the stored print face `face` with: the
// Windows faces of stored print settings mapped as printing maps them; empty when that face's name
// cannot be carried in Shift-JIS.
std::string InstalledPrintFaceOf(const std::string& face);

// ---- The application's printer settings --------------------------------------------------------------
// The printer the jobs use, made on first use: the default printer, or a PDF-file printer when no
// printer exists. Sizes are in tenths of a millimetre as the page is oriented.
struct PrinterSettings {
    std::string printerName;     // empty: the PDF file
    std::string outputFile;      // the PDF file's path (UTF-8); empty: beside the document (PdfOutputFile)
    short orientation = DMORIENT_PORTRAIT;
    int paperWidth = 2100, paperLength = 2970;  // as in portrait
    int resolution = 600;
    bool known = false;          // the defaults were fetched
};
// Fetches the default printer's settings (again); false when there is no printer setting at all.
bool LoadPrinterDefaults();
PrinterSettings& AppPrinterSettings();
// Names of the printers there are (empty when none).
std::vector<std::string> AvailablePrinters();
// The PDF file (UTF-8) a job writes when the settings name no printer: the settings' output file; else
// the document's path (Shift-JIS) with ".pdf" added; a document without a path, "<title>.pdf" in the
// home folder.
std::string PdfOutputFile(const PrinterSettings& settings, const std::string& title, const std::string& docPath = {});
// A printer for the settings, writing a PDF to PdfOutputFile when the settings name no printer; the
// title names the job.
std::unique_ptr<QPrinter> MakePrinter(const PrinterSettings& settings, const std::string& title,
                                      const std::string& docPath = {});
