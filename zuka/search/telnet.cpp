// The telnet connection: the ex command that starts and ends it, the socket's handlers, the receive
// parser and the text shown in the Output window.
#include "zuka/search/telnet.h"
#include "zuka/search/format_text.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/base/hooks.h"
#include "platform/ui/commands/cmdtarget.h"
#include "zkutil/zkutil.h"
#include "zuka/shell/app_core.h"
#include "zuka/document/doc.h"
#include "zuka/text/sjis.h"
#include "zuka/view/input/queued_keys.h"
#include "zuka/view/view.h"

namespace {

constexpr unsigned char kIac = 0xFF;
constexpr unsigned char kWill = 0xFB;
constexpr unsigned char kWont = 0xFC;
constexpr unsigned char kDo = 0xFD;
constexpr unsigned char kDont = 0xFE;
constexpr unsigned char kBackspace = 0x08;
constexpr unsigned char kEscape = 0x1B;
constexpr DWORD kViOptionTelmon = 0x80000000;
// Reads of one receive event, each of kReceiveSize at most, for a few milliseconds of work at most:
// whatever the host sends, the window's own events come between them.
constexpr int kReceiveSize = 512;
constexpr int kReceiveRounds = 128;
constexpr auto kReceiveTime = std::chrono::milliseconds(5);

bool IsTrailByte(unsigned char c, bool euc) {
    return euc ? (c >= 0xA1 && c <= 0xFE) : (c >= 0x40 && c <= 0xFC && c != 0x7F);
}

// The bytes after a lead byte that complete its character; 0 for a one-byte character.
int TrailBytesOf(unsigned char c, bool euc) {
    if (euc) {
        if (c == 0x8F) return 2;  // JIS X 0212
        return (c == 0x8E || (c >= 0xA1 && c <= 0xFE)) ? 1 : 0;
    }
    return IsSjisLeadByte(c) ? 1 : 0;
}

// The Output view as the received text acts on it. Text is gathered until the end of the receive
// event and then inserted at once, with the cursor placed inside it where the host left its cursor:
// a Backspace, ESC[nD and ESC[K that act on text still gathered act on the gathered text, without an
// edit of the view each, so that lines rewritten under controls cost no more than their bytes. A
// control that reaches text already shown (or a line end) shows the gathered text first and acts on
// the view.
class COutputSink : public CTelnetStream::Sink {
public:
    explicit COutputSink(bool euc) : m_euc(euc) {}
    void Text(const std::string& text) override {
        m_text.insert(m_at, text);
        m_at += text.size();
    }
    void Show() {
        if (m_at == m_text.size()) {
            AppendTelnetText(m_text);
        } else {
            // The text before the host's cursor, and after it the rest with the cursor left at its start.
            AppendTelnetText(m_text.substr(0, m_at), 0);
            AppendTelnetText(m_text.substr(m_at), 1);
        }
        m_text.clear();
        m_at = 0;
    }
    void DeleteBackward() override {
        const std::size_t start = CharBefore(m_at);
        if (start != kNone) {
            m_text.erase(start, m_at - start);
            m_at = start;
            return;
        }
        Show();
        if (CZukaView* view = ZukaAppCore().GetOutputView()) view->DeleteBackward(1, 0, 1);
    }
    void Cursor(char final, int count) override {
        if (final == 'D' && count > 0 && count <= 4096) {
            std::size_t at = m_at;
            for (int i = 0; i < count && at != kNone; ++i) at = CharBefore(at);
            if (at != kNone) {
                m_at = at;
                return;
            }
        }
        if (final == 'K' && AtLineEndOfGathered()) {
            m_text.erase(m_at, m_text.find_first_of("\r\n", m_at) - m_at);
            return;
        }
        Show();
        CZukaView* view = ZukaAppCore().GetOutputView();
        if (!view) return;
        const auto n = static_cast<unsigned>(count);
        switch (final) {
        case 'A': view->MoveUp(n); break;
        case 'B': view->MoveDown(n); break;
        case 'C': view->MoveRight(n); break;
        case 'D': view->MoveLeft(n); break;
        case 'K': view->DeleteToLineEnd(0); break;
        default: break;
        }
    }

private:
    static constexpr std::size_t kNone = std::string::npos;

    // The start of the character that ends at `at` in the gathered text, or kNone when none of it does
    // or a line end comes first (or the character cannot be told in a few bytes).
    std::size_t CharBefore(std::size_t at) const {
        if (at == 0 || at == kNone) return kNone;
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(m_text[i]); };
        const unsigned char last = byte(at - 1);
        if (last == '\r' || last == '\n') return kNone;
        if (m_euc) return last < 0x80 ? at - 1 : kNone;
        // Shift-JIS: the lead-byte-like bytes before the last one pair off after a character boundary
        // (the gathered text's start or a byte that is no lead byte); an odd count makes the last byte
        // a trail byte.
        std::size_t leads = 0;
        std::size_t i = at - 1;
        while (i > 0 && IsSjisLeadByte(byte(i - 1))) {
            --i;
            if (++leads > 64) return kNone;
        }
        return leads % 2 ? at - 2 : at - 1;
    }
    // Whether ESC[K at the host's cursor erases only gathered text: a line end follows the cursor in
    // it, or the gathered text goes at the end of the Output text (the rest of it is the line's rest).
    bool AtLineEndOfGathered() const {
        if (m_text.find_first_of("\r\n", m_at) != std::string::npos) return true;
        const CZukaView* view = ZukaAppCore().GetOutputView();
        if (!view) return false;
        const int last = view->m_displayLineCount - 1;
        return view->m_cursor.line == last && view->m_cursor.offset >= view->GetDisplayLineLengthNoEol(last);
    }

    bool m_euc;
    std::string m_text;
    std::size_t m_at = 0;  // the host's cursor in m_text
};

}  // namespace

// ---- The receive parser ---------------------------------------------------------------------------

void CTelnetStream::Flush(Sink& sink) {
    // A character still waiting for its trail bytes stays for the next read.
    const std::size_t whole = m_state == State::kTrail ? m_charStart : m_text.size();
    if (whole == 0) return;
    const std::string text = m_text.substr(0, whole);
    m_text.erase(0, whole);
    m_charStart = 0;
    sink.Text(text);
}

void CTelnetStream::Feed(const unsigned char* data, std::size_t length, bool telmon, bool euc, std::string& reply,
                         Sink& sink) {
    for (std::size_t i = 0; i < length; ++i) Byte(data[i], telmon, euc, reply, sink);
    // A character after a Backspace is shown now rather than held for a pair that may never come; a
    // Backspace that completes the pair later erases it again, with the same result.
    if (m_state == State::kBackspaceChar) {
        m_state = State::kText;
        Byte(m_held, telmon, euc, reply, sink);
    }
    Flush(sink);
}

void CTelnetStream::Byte(unsigned char c, bool telmon, bool euc, std::string& reply, Sink& sink) {
    switch (m_state) {
    case State::kIac:
        m_iac[0] = c;
        m_state = State::kIacOption;
        return;
    case State::kIacOption: {
        // Every IAC sequence takes three bytes: WILL is accepted, WONT after it acknowledged, DO refused
        // once; a request for the state the option has already is not answered, the rest never.
        m_state = State::kText;
        if (telmon) m_text += FormatText("(%02x %02x %02x)", kIac, m_iac[0], c);
        const auto answer = [&](unsigned char verb) {
            reply += {static_cast<char>(kIac), static_cast<char>(verb), static_cast<char>(c)};
        };
        if (m_iac[0] == kWill && !m_hostEnabled[c]) {
            m_hostEnabled.set(c);
            answer(kDo);
        } else if (m_iac[0] == kWont && m_hostEnabled[c]) {
            m_hostEnabled.reset(c);
            answer(kDont);
        } else if (m_iac[0] == kDo && !m_refused[c]) {
            m_refused.set(c);
            answer(kWont);
        }
        return;
    }
    case State::kBackspace:
        m_held = c;
        m_state = State::kBackspaceChar;
        return;
    case State::kBackspaceChar:
        m_state = State::kText;
        // Backspace, a character, Backspace: the host erasing one character; the deletion was made.
        if (c == kBackspace) return;
        Byte(m_held, telmon, euc, reply, sink);
        Byte(c, telmon, euc, reply, sink);
        return;
    case State::kEscape:
        m_state = State::kText;
        if (c == '[') {
            Flush(sink);
            m_number = 0;
            m_state = State::kCsi;
            return;
        }
        break;  // the escape is dropped; the byte is read as it stands
    case State::kCsi:
        if (c >= '0' && c <= '9') {
            if (m_number < 100000) m_number = m_number * 10 + (c - '0');
            return;
        }
        m_state = State::kText;
        if (c == 'A' || c == 'B' || c == 'C' || c == 'D' || c == 'K') sink.Cursor(static_cast<char>(c), m_number ? m_number : 1);
        return;
    case State::kTrail:
        if (IsTrailByte(c, euc)) {
            m_text += static_cast<char>(c);
            if (--m_trailBytes == 0) m_state = State::kText;
            return;
        }
        // A broken character: what came of it stays as it is and the byte is read anew.
        m_state = State::kText;
        break;
    case State::kText: break;
    }

    if (c == kIac) {
        m_state = State::kIac;
        return;
    }
    if (c < 0x20 && c != '\n' && c != '\t') {
        if (telmon) {
            m_text += FormatText("(%02x)", c);
            return;
        }
        if (c == kBackspace) {
            Flush(sink);
            sink.DeleteBackward();
            m_state = State::kBackspace;
        } else if (c == kEscape) {
            m_state = State::kEscape;
        }
        return;  // any other control byte, the carriage return among them, is dropped
    }
    m_text += static_cast<char>(c);
    if (const int trail = TrailBytesOf(c, euc)) {
        m_charStart = m_text.size() - 1;
        m_trailBytes = trail;
        m_state = State::kTrail;
    }
}

// ---- The text in the Output window --------------------------------------------------------------

void AppendTelnetText(const std::string& text, int cursorMode) {
    if (text.empty()) return;
    if (!ZukaAppCore().GetOutputView()) ZukaAppCore().ShowOutput(false);
    CZukaView* view = ZukaAppCore().GetOutputView();
    if (!view) return;
    std::string shown = text;
    if (ZukaAppCore().m_telnetEuc == 1) trans_EUC_SJIS(shown);
    view->InsertAtCursor(shown.data(), static_cast<int>(shown.size()), 1, cursorMode);
}

bool KeepLastTelnetLines(CZukaView* view) {
    CZukaDoc* doc = view ? view->GetDocument() : nullptr;
    if (!doc) return false;
    const int count = doc->m_lines.GetLineCount();
    if (count <= kTelnetKeepLines + kTelnetKeepLines / 8) return false;
    const int drop = count - kTelnetKeepLines;
    // The cursor's place in the text, which the host's cursor controls go on from, is where it was.
    TextPos cursor = view->DisplayToLogical(view->m_cursor);
    view->ReplaceLogicalText("", 0, TextPos{0, 0}, TextPos{drop, 0}, 1, 1, 1);
    cursor.line = std::max(cursor.line - drop, 0);
    const DisplayPos at = view->LogicalToDisplay(cursor);
    view->JumpTo(at, false);
    return true;
}

// ---- The socket -----------------------------------------------------------------------------------

void CTelnetSocket::OnConnect(int error) {
    if (error == 0) {
        ZukaAppCore().m_telnetConnected = 1;
        ZukaAppCore().SetStatusText(FormatText("%s connected.", m_host.c_str()));
        if (!ZukaAppCore().m_pOutputDoc || !ZukaAppCore().GetOutputView()) ZukaAppCore().ShowOutput(false);
        ZukaAppCore().ActivateOutputWindow();
        return;
    }
    if (ZukaAppCore().m_telnetSocket == this) ZukaAppCore().m_telnetSocket = nullptr;
    // %s と接続できませんでした．(%d)
    const std::string text = FormatText("%s \x82\xc6\x90\xda\x91\xb1\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5"
                                    "\x82\xbd\x81\x44(%d)",
                                    m_host.c_str(), error);
    DeleteLater();
    AfxMessageBox(text.c_str(), MB_OK | MB_ICONEXCLAMATION);
}

void CTelnetSocket::OnReceive(int /*error*/) {
    // What the host has sent already is taken in several reads and shown in one paint, by the loop
    // after this handler, rather than painted after every read; the reads stop after a few
    // milliseconds, so that the window's own events still come between them when the host sends
    // without pause (the socket offers the rest again).
    const CQueuedKeys batch;
    const auto until = std::chrono::steady_clock::now() + kReceiveTime;
    const bool telmon = ZukaAppCore().m_pOptions && (ZukaAppCore().m_pOptions->viOptions & kViOptionTelmon);
    const bool euc = ZukaAppCore().m_telnetEuc == 1;
    std::string reply;
    COutputSink sink(euc);
    for (int round = 0; round < kReceiveRounds; ++round) {
        unsigned char buffer[kReceiveSize];
        const int n = Receive(buffer, kReceiveSize);
        if (n <= 0) break;
        m_stream.Feed(buffer, static_cast<std::size_t>(n), telmon, euc, reply, sink);
        if (n < kReceiveSize || ZukaAppCore().m_telnetSocket != this || std::chrono::steady_clock::now() >= until)
            break;
    }
    sink.Show();
    if (KeepLastTelnetLines(ZukaAppCore().GetOutputView()) && !m_toldOfDroppedLines) {
        m_toldOfDroppedLines = true;
        // 出力ウィンドウは最後の %d 行までを残し、それより古い行は消します。
        ZukaAppCore().SetStatusText(FormatText(
            "\x8f\x6f\x97\xcd\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45\x82\xcd\x8d\xc5\x8c\xe3\x82\xcc\x20%d"
            "\x20\x8d\x73\x82\xdc\x82\xc5\x82\xf0\x8e\x63\x82\xb5\x81\x41\x82\xbb\x82\xea\x82\xe6\x82\xe8\x8c"
            "\xc3\x82\xa2\x8d\x73\x82\xcd\x8f\xc1\x82\xb5\x82\xdc\x82\xb7\x81\x42",
            kTelnetKeepLines));
    }
    // What the host does to the text is no edit of the user's and leaves no undo history, which would
    // keep a record of each of its insertions and deletions, every deleted text with it.
    if (CZukaView* view = ZukaAppCore().GetOutputView())
        if (CZukaDoc* doc = view->GetDocument()) doc->m_undo.TruncateAt(0);
    // The bytes are shown even when the reply cannot be sent.
    if (!reply.empty()) Send(reply.data(), static_cast<int>(reply.size()));
}

void CTelnetSocket::OnClose(int /*error*/) {
    if (ZukaAppCore().m_telnetSocket == this) ZukaAppCore().m_telnetSocket = nullptr;
    ZukaAppCore().m_telnetConnected = 0;
    ZukaAppCore().SetStatusText(FormatText("%s closed.", m_host.c_str()));
    if (CZukaView* view = ZukaAppCore().GetOutputView()) {
        ZukaAppCore().m_state &= ~kAppStateCmdLine;
        ZukaAppCore().UpdateModeIndicator();
        ZukaAppCore().RestoreTelnetModes();
        view->InvalidateCursor();
    }
    DeleteLater();
}

// ---- The application's side ---------------------------------------------------------------------

void CZukaAppCore::Telnet(const char* arguments) {
    m_telnetSavedViMode = (m_state & kAppStateViCommand) ? 1 : 0;
    EnsureOutputWindow();
    m_telnetEuc = (m_pOutputDoc && m_pOutputDoc->m_file.m_charCode == kCharCodeEuc) ? 1 : 0;
    std::string args = arguments ? arguments : "";
    std::size_t p = args.find_first_not_of(" \t");
    args.erase(0, p == std::string::npos ? args.size() : p);
    if (args.size() >= 2 && args[0] == '-' && (args[1] == 'E' || args[1] == 'e')) {
        m_telnetEuc = 1;
        p = args.find_first_of(" \t");
        p = p == std::string::npos ? args.size() : args.find_first_not_of(" \t", p);
        args.erase(0, p == std::string::npos ? args.size() : p);
    }
    while (!args.empty() && (args.back() == ' ' || args.back() == '\t')) args.pop_back();

    CWaitCursor wait;
    if (!m_socketsInitialised) {
        if (!AfxSocketInit()) {
            // WinSock の初期化に失敗しました．
            AfxMessageBox("WinSock \x82\xcc\x8f\x89\x8a\xfa\x89\xbb\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5"
                          "\x82\xbd\x81\x44",
                          MB_OK | MB_ICONEXCLAMATION);
            return;
        }
        m_socketsInitialised = 1;
    }
    const bool existed = m_telnetSocket != nullptr;
    std::string oldHost;
    if (CTelnetSocket* old = m_telnetSocket) {
        oldHost = old->Host();
        m_telnetSocket = nullptr;
        old->DeleteLater();
    }
    if (args.empty()) {
        m_telnetConnected = 0;
        if (existed) ZukaAppCore().SetStatusText(FormatText("%s closed.", oldHost.c_str()));
        return;
    }
    // A blank or a colon after the first character separates the port.
    std::string host = args;
    int port = 23;
    if (const std::size_t sep = args.find_first_of(" :", 1); sep != std::string::npos) {
        host = args.substr(0, sep);
        port = std::atoi(args.c_str() + sep + 1);
    }
    m_telnetConnected = 0;
    auto* socket = new CTelnetSocket(host);
    m_telnetSocket = socket;
    socket->Create();
    ZukaAppCore().SetStatusText(FormatText("%s %d connecting...", host.c_str(), port));
    // The Output window takes the received text whatever its access state was; it comes back at the end.
    if (CZukaView* output = GetOutputView()) {
        if (!existed) {
            m_telnetSavedAccess = static_cast<BYTE>(output->GetReadOnlyState());
            m_telnetSavedProtect = m_pOutputDoc->m_file.m_protect & (kProtectReadOnlyRequest | kProtectNotWritable);
        }
        m_pOutputDoc->m_file.m_protect &= static_cast<std::uint8_t>(~(kProtectReadOnlyRequest | kProtectNotWritable));
        m_state &= ~kAppStateBrowse;
        UpdateAccessIndicator(output->GetReadOnlyState());
    }
    if (!socket->Connect(host.c_str(), static_cast<UINT>(port))) socket->OnConnect(socket->GetLastError());
}

void CZukaAppCore::RestoreTelnetModes() {
    if (m_telnetSavedViMode) m_state |= kAppStateViCommand;
    else m_state &= ~kAppStateViCommand;
    CZukaView* output = GetOutputView();
    if (m_telnetSavedAccess == 1 && m_pOutputDoc)
        m_pOutputDoc->m_file.m_protect |= m_telnetSavedProtect ? m_telnetSavedProtect : kProtectReadOnlyRequest;
    else if (m_telnetSavedAccess == 2)
        m_state |= kAppStateBrowse;
    UpdateAccessIndicator(output ? output->GetReadOnlyState() : 0);
}

bool CZukaAppCore::IsTelnetConnected() { return m_telnetConnected != 0 && m_telnetSocket != nullptr; }

void CZukaAppCore::SendToTelnet(const std::string& bytes) {
    if (m_telnetSocket && !bytes.empty()) m_telnetSocket->Send(bytes.data(), static_cast<int>(bytes.size()));
}

ExExit ex::Telnet(ExCommandArgs& args) {
    ZukaAppCore().Telnet(args.argument);
    return ExSuccess(args.view);
}
