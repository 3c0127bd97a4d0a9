// The class library's command-line record.
#include "platform/ui/cmdline/cmdline.h"

#include <cstring>

void CCommandLineInfo::ParseParam(const char* param, BOOL isFlag, BOOL isLast) {
    const char* text = param ? param : "";
    if (isFlag) {
        if (std::strcmp(text, "pt") == 0) {
            m_nShellCommand = FilePrintTo;
        } else if (std::strcmp(text, "p") == 0) {
            m_nShellCommand = FilePrint;
        } else if (std::strcmp(text, "dde") == 0) {
            m_nShellCommand = FileDDE;
        } else if (std::strcmp(text, "Embedding") == 0) {
            m_bRunEmbedded = TRUE;
            m_bShowSplash = FALSE;
        } else if (std::strcmp(text, "Automation") == 0) {
            m_bRunAutomated = TRUE;
            m_bShowSplash = FALSE;
        }
    } else if (m_nShellCommand == FilePrintTo && !m_strFileName.empty()) {
        // The file name must be filled first: after "pt", the arguments a.txt, P, D, O give file
        // a.txt, printer P, driver D and port O.
        FillPrinterField(text);
    } else if (m_strFileName.empty()) {
        // Without "pt" the first file wins; a second one matches no branch and is dropped.
        m_strFileName = text;
    }
    if (isLast) ParseLast(!m_strFileName.empty());
}

void CCommandLineInfo::ParseLast(bool haveFiles) {
    // Only the default command changes, so a print or DDE start keeps its command when a file is
    // given.
    if (m_nShellCommand == FileNew && haveFiles) m_nShellCommand = FileOpen;
    // Worked out afresh from the two flags, so any value set earlier is overwritten.
    m_bShowSplash = !m_bRunEmbedded && !m_bRunAutomated;
}

BOOL CCommandLineInfo::FillPrinterField(const char* param) {
    for (std::string* field : {&m_strPrinterName, &m_strDriverName, &m_strPortName}) {
        // Empty means unset: an empty argument returns TRUE, yet the next one fills the same
        // field.
        if (field->empty()) {
            *field = param ? param : "";
            return TRUE;
        }
    }
    return FALSE;
}
