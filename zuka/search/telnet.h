// The telnet connection of the Output window: one connection at a time, on the user-interface thread,
// through the asynchronous socket. Received text is shown in the Output window (from EUC-JP when
// asked), a few terminal controls move its cursor or delete, option requests are refused or accepted
// in the simplest way, and what the user types there goes to the host.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/ui/socket/async_socket.h"
#include "zuka/shell/ex_command.h"

class CZukaView;

// ---- The telnet receive parser ----
// Turns received bytes into text to show, terminal actions and the reply to the host. It keeps its
// state across reads, so a sequence split between two reads is handled whole: an IAC sequence, an
// escape sequence, a Backspace pair and a double-byte character (EUC-JP or Shift-JIS) alike. It keeps
// each option's state too, and answers only a request that changes it (the host's options are
// accepted, ours refused once), so that a host repeating a request never gets a reply for each.
class CTelnetStream {
public:
    class Sink {
    public:
        virtual ~Sink() = default;
        // Text gathered so far, to be shown (whole characters only).
        virtual void Text(const std::string& text) = 0;
        // One character before the cursor deleted.
        virtual void DeleteBackward() = 0;
        // Escape "[" n and a final byte: 'A' up, 'B' down, 'C' right, 'D' left, 'K' to the line end.
        virtual void Cursor(char final, int count) = 0;
    };
    // One read: the reply grows by the answers to option requests; text goes to the sink at the
    // actions and at the end (less a character or sequence still incomplete).
    void Feed(const unsigned char* data, std::size_t length, bool telmon, bool euc, std::string& reply, Sink& sink);
    void Reset() { *this = CTelnetStream(); }

private:
    enum class State : std::uint8_t { kText, kIac, kIacOption, kBackspace, kBackspaceChar, kEscape, kCsi, kTrail };
    void Byte(unsigned char c, bool telmon, bool euc, std::string& reply, Sink& sink);
    void Flush(Sink& sink);
    State m_state = State::kText;
    unsigned char m_iac[2] = {0, 0};
    unsigned char m_held = 0;   // the byte after a Backspace, until the next one shows whether it pairs
    int m_number = 0;
    int m_trailBytes = 0;       // bytes still due of a multi-byte character
    std::size_t m_charStart = 0;  // where that character starts in m_text
    std::string m_text;
    std::bitset<256> m_hostEnabled;  // options the host's WILL turned on, until its WONT
    std::bitset<256> m_refused;      // our options the host asked for with DO and we refused
};

// ---- Telnet ----
// Appends received text to the Output window (made when missing), converted from EUC-JP when the
// connection asked for it, at the Output view's cursor.
void AppendTelnetText(const std::string& text, int cursorMode = 0);

// The lines of a telnet session's Output window that stay: the oldest go once the text has
// kTelnetKeepLines and an eighth more, so that a host that sends for hours leaves a text of bounded
// size (and the deletion's work is spread over many lines' arrival).
inline constexpr int kTelnetKeepLines = 20000;
// The oldest lines of view's text above kTelnetKeepLines taken out, the cursor kept on its text; true
// when lines went.
bool KeepLastTelnetLines(CZukaView* view);

class CTelnetSocket : public CAsyncSocket {
public:
    explicit CTelnetSocket(std::string host) : m_host(std::move(host)) {}
    const std::string& Host() const { return m_host; }
    void OnConnect(int error) override;
    void OnReceive(int error) override;
    void OnClose(int error) override;

private:
    std::string m_host;
    CTelnetStream m_stream;
    bool m_toldOfDroppedLines = false;  // the status bar said once that the oldest lines go
};

namespace ex {
ExExit Telnet(ExCommandArgs& args);
}  // namespace ex
