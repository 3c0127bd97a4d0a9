// The class library's command-line record: what the program was asked to do by the shell (open, print,
// print to a given printer, a DDE start), the first file and the printer fields, and the embedding and
// automation starts. The application walks its arguments and calls ParseParam once for each, the
// option prefix already removed when isFlag is TRUE; a program's own record overrides ParseParam.
#pragma once

#include <string>

#include "platform/base/types.h"

class CCommandLineInfo {
public:
    enum ShellCommand { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE };

    CCommandLineInfo() = default;
    virtual ~CCommandLineInfo() = default;
    CCommandLineInfo(const CCommandLineInfo&) = delete;
    CCommandLineInfo& operator=(const CCommandLineInfo&) = delete;

    // The standard options "pt", "p", "dde", "Embedding" and "Automation" (exact case; others are
    // ignored); a file argument becomes the file name, or after "pt" the printer, driver and port.
    virtual void ParseParam(const char* param, BOOL isFlag, BOOL isLast);

    // The step after the last argument: a file turns the new-document start into an open, and the
    // splash shows unless the program runs embedded or automated.
    void ParseLast(bool haveFiles);
    // After "pt": the argument fills the first empty one of printer, driver and port; FALSE (the
    // argument ignored) when all three are set.
    BOOL FillPrinterField(const char* param);

    BOOL m_bShowSplash = TRUE;
    BOOL m_bRunEmbedded = FALSE;
    BOOL m_bRunAutomated = FALSE;
    ShellCommand m_nShellCommand = FileNew;
    std::string m_strFileName;
    std::string m_strPrinterName;
    std::string m_strDriverName;
    std::string m_strPortName;
};
