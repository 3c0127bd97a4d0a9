// The About dialog (template 100) with the version and build of the program and two links, and the
// link control CHotStatic: a static text that looks and behaves like a web link (blue, red while the
// mouse is over it, purple once it was followed) and opens its target with the desktop's handler.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/paint/dc.h"

class QObject;

inline constexpr UINT kAboutDialogTemplate = 100;
inline constexpr int kAboutVersionEdit = 1255;
inline constexpr int kAboutDateEdit = 1256;
inline constexpr int kAboutMailLink = 1299;
inline constexpr int kAboutWebLink = 1298;
inline constexpr UINT kIdAppAbout = 57664;

extern const DlgTemplate g_aboutDialogTemplate;

// The version line's parts, the same the main frame's title and the instance mutexes use.
inline constexpr const char* kZukaVersion = "1.1.21";
inline constexpr unsigned kZukaBuild = 0x1121;
inline constexpr const char* kZukaBuildDate = "07-May-2002";

class CHotStatic : public CStatic {
public:
    CHotStatic();
    ~CHotStatic() override;

    // Takes over the dialog's control of that number (an owner-drawn control) and follows the mouse
    // over it.
    BOOL SubclassDlgItem(UINT id, CWnd* dialog);
    void SetURL(const char* text) { m_target = text ? text : ""; }
    // The text shown (an owner-drawn control keeps none of its own).
    void SetText(const char* text) { m_text = text ? text : ""; }
    const std::string& GetURL() const { return m_target; }

    // The click the dialog reflects: the target (the window text when none is set) opened; visited
    // on success, a beep otherwise.
    void OnClicked();
    // The first move over the control asks for a leave notice; the leave ends the hover.
    void OnMouseMove();
    void OnMouseLeave();
    void DrawItem(DRAWITEMSTRUCT* dis) override;

    // The colour the text is drawn in now.
    COLORREF TextColor() const;

    COLORREF m_linkColor = 0x00FF0000;     // blue
    COLORREF m_visitedColor = 0x00800080;  // purple
    COLORREF m_hoverColor = 0x000000FF;    // red
    BOOL m_bHover = FALSE;
    BOOL m_bTracking = FALSE;  // a leave notice is asked for
    BOOL m_bVisited = FALSE;
    std::unique_ptr<CFont> m_underlineFont;
    std::string m_target;
    std::string m_text;

    // What a failed open sounds (the system's beep); tests listen here.
    static std::function<void()>& Beeper();

    // The control's own window; null until SubclassDlgItem.
    HWND m_hostWnd = nullptr;

private:
    void Repaint();
    QObject* m_watcher = nullptr;  // owned by the control's widget
};

class CAboutDlg : public CDialog {
public:
    explicit CAboutDlg(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    CHotStatic m_mailLink;
    CHotStatic m_webLink;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};
