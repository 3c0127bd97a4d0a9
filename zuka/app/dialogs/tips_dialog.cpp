// The One Point Tips dialog (see tips_dialog.h), command 205 and the tip at start-up.
#include "zuka/app/dialogs/tips_dialog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QWidget>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/base/hooks.h"
#include "platform/base/osboundary.h"
#include "platform/base/profile.h"
#include "platform/ui/dialogs/ddx.h"
#include "zkfind/zkfind.h"
#include "zkutil/zkutil.h"
#include "zuka/app/app.h"

namespace {

// Shows usage tips one at a time from an HTML file held in memory as raw Shift-JIS bytes, and
// finds them by scanning that buffer line by line. The constructor does the groundwork in a fixed
// order: settings, file, the user's marks, category index, tip count, first tip. After that m_pos
// is the shared cursor: showing a tip leaves it just past that tip's body, and the next, previous
// and forward search steps start from it. Jumps to a given tip set the cursor to its title line
// and let ShowNextTip do the formatting. Marks and the reading position go to the user's settings,
// while the buffer changes only in one byte per tip, so stored offsets stay valid.
constexpr const char* kTipSection = "Tip";
// The user's mastered marks, by the text of each tip's title line after its marker: 1 mastered, 0 not.
// The tips file lies in the program's folder, which is not the user's and is shared by every user.
constexpr const char* kMasteredSection = "Tip\\Mastered";
// Both markers are 9 bytes and differ in their eighth byte only.
constexpr const char kOpenMarker[] = "<p><b>\x81\x9d ";  /* ◎ */
constexpr const char kMasteredMarker[] = "<p><b>\x81\x9b ";  /* ○ */
// Six bytes of tags, two for the mark character and one space make 9. TipKey and the title text
// begin at this offset.
constexpr std::size_t kMarkerLength = 9;
// Counted from zero: bytes 0 to 5 are the tags, 6 is the lead byte shared by both marks, and 7 is
// the byte that tells them apart.
constexpr std::size_t kMarkByte = 7;
constexpr char kOpenMark = '\x9d';
constexpr char kMasteredMark = '\x9b';
constexpr const char kHeading[] = "<h4><font color=darkblue>\x81\xa1 "; /* ■ */
constexpr const char kBodyPrefix[] = "<p>\x81\x40"; /* 　 */
// The literal is split because "b" is a hex digit: written in one piece, the escape \x69 would
// swallow it. The header text splits before "Did" for the same reason.
constexpr const char kAuthorIntro[] = "\x81\x69" "by "; /* （by */
constexpr const char kAuthorHonorific[] = "\x8e\x81";  /* 氏 */
constexpr const char kCloseParen[] = "\x81\x6a";       /* ） */
constexpr const char* kAuthorLabel = "\x81\x79\x92\x98\x8e\xd2\x81\x7a" /* 【著者】 */;
constexpr const char* kCategoryLabel = "\x81\x79\x95\xaa\x97\xde\x81\x7a" /* 【分類】 */;
constexpr const char* kTitleLabel = "\x81\x79\x91\xe8\x96\xda\x81\x7a" /* 【題目】 */;
constexpr const char* kAllMastered =
    "\x91\x53\x82\xc4\x82\xcc Tips \x82\xcd\x83\x7d\x83\x58\x83\x5e\x81\x5b\x8d\xcf\x82\xdd\x82\xc5\x82\xb7\x81\x42" /* 全ての Tips はマスター済みです。 */;
constexpr const char* kNoTips =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc9\x82\xcd Tips \x82\xaa\x8a\xdc\x82\xdc\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1\x81\x42" /* ファイルには Tips が含まれていません。 */;
constexpr const char* kNoSearchText =
    "\x8c\x9f\x8d\xf5\x95\xb6\x8e\x9a\x97\xf1\x82\xaa\x90\xdd\x92\xe8\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1\x81\x42" /* 検索文字列が設定されていません。 */;
constexpr const char* kBadSearchText =
    "\x8c\x9f\x8d\xf5\x95\xb6\x8e\x9a\x97\xf1\x82\xaa\x95\x73\x90\xb3\x82\xc5\x82\xb7\x81\x42" /* 検索文字列が不正です。 */;
constexpr const char* kNoMatch =
    "\x8c\x9f\x8d\xf5\x95\xb6\x8e\x9a\x97\xf1\x82\xc9\x83\x7d\x83\x62\x83\x60\x82\xb5\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42" /* 検索文字列にマッチしませんでした。 */;
// String 207, the header's line.
constexpr const char* kHeaderText =
    "\x95\xd6\x97\x98\x82\xc8\x8e\x67\x82\xa2\x95\xfb\x81\x69" "Did you know ?\x81\x6a..." /* 便利な使い方（Did you know ?）... */;

bool StartsWith(const std::string& s, const char* prefix) {
    // When s is shorter than the prefix, compare sees only what there is and reports a difference,
    // so short and empty lines need no length test.
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// The two ranges of Shift-JIS lead bytes. Single-byte katakana, 0xa1 to 0xdf, lie between them and
// count as one byte.
bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9f) || (c >= 0xe0 && c <= 0xfc); }

// The first place the needle starts at a character boundary; npos when none.
std::size_t FindAtCharacter(const std::string& text, const char* needle) {
    const std::size_t n = std::strlen(needle);
    for (std::size_t i = 0; i + n <= text.size();) {
        if (text.compare(i, n, needle) == 0) return i;
        // Stepping over whole characters keeps the needle from matching at a trail byte, which can
        // have the same value as a lead byte. A lead byte at the very end of the text counts as
        // one byte.
        i += IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
    }
    return std::string::npos;
}

// Whether the text ends with the double-byte character at a character boundary.
bool EndsWithCharacter(const std::string& text, const char* ch) {
    const std::size_t n = std::strlen(ch);
    if (text.size() < n || text.compare(text.size() - n, n, ch) != 0) return false;
    // Equal bytes at the end are not enough, so the text is walked from its start. For example,
    // the bytes 82 81 6a end in 81 6a, the closing parenthesis, but the walk steps from 0 to 2 and
    // misses offset 1: the 81 is a trail byte, and the result is false.
    std::size_t i = 0;
    while (i < text.size() - n) i += IsLeadByte(static_cast<unsigned char>(text[i])) ? 2 : 1;
    return i == text.size() - n;
}

// The file's last-write time as ctime gives it, without the trailing white space.
std::string TimeText(const struct stat& st) {
    // ctime_r needs at least 26 bytes. The text is in local time and whole seconds, and it is only
    // compared for equality with the saved stamp.
    char buffer[64] = {};
    const time_t t = st.st_mtim.tv_sec;
    if (!ctime_r(&t, buffer)) return std::string();
    std::string text = buffer;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r')) text.pop_back();
    return text;
}

}  // namespace

std::string HtmlToTipText(const std::string& html) {
    std::string text;
    // A plain byte scan is enough here: Shift-JIS trail bytes start at 0x40, so neither '<' (0x3c)
    // nor '>' (0x3e) can be the second half of a character. For example, "a<br>b<i>c</i>" becomes
    // "a", CR LF, "bc".
    for (std::size_t i = 0; i < html.size();) {
        if (html[i] != '<') {
            text += html[i++];
            continue;
        }
        if (html.compare(i + 1, 3, "br>") == 0 || html.compare(i + 1, 3, "BR>") == 0) {
            text += "\r\n";
            i += 4;
            continue;
        }
        const std::size_t close = html.find('>', i);
        if (close == std::string::npos) break;
        i = close + 1;
    }
    std::string decoded;
    // References are decoded only after the tags are gone, so an escaped "<" in a tip is not
    // mistaken for the start of a tag. If decoding fails, the text is returned with its references
    // as they stand.
    if (!transHtmlText(text.data(), text.data() + text.size(), decoded)) return text;
    return decoded;
}

// ---- Construction and reading ----------------------------------------------------------------------------

CTipsDlg::CTipsDlg(CWnd* parent, const std::string& path) : CDialog(g_tipsDialogTemplate, parent) {
    m_random.seed(static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count()));
    LOGFONT lf{};
    const int points = theApp.m_pOptions && theApp.m_pOptions->tipsFontHeightPnt ? theApp.m_pOptions->tipsFontHeightPnt : 10;
    CDC screen;
    screen.CreateCompatibleDC(nullptr);
    // A negative height asks for the character height rather than the cell height. With 10 points
    // at 96 dots per inch this is 960 / 72, cut to 13, so lfHeight is -13.
    lf.lfHeight = -(points * screen.GetDeviceCaps(LOGPIXELSY) / 72);
    lf.lfWeight = 400;
    lf.lfPitchAndFamily = FIXED_PITCH;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e" /* ＭＳ ゴシック */);
    m_tipFont.CreateFontIndirect(&lf);

    // The setting is stored the other way round: 0, or no entry, means the tip is shown at
    // start-up. OnCancel writes it with the same inversion.
    m_showAtStartup = static_cast<int>(GetProfileInt(kTipSection, "StartUp", 0)) <= 0 ? 1 : 0;
    m_showMastered = static_cast<int>(GetProfileInt(kTipSection, "dispMasterdTips", 1)) ? 1 : 0;
    long filePos = static_cast<int>(GetProfileInt(kTipSection, "FilePos", 0));

    m_pathSjis = path.empty() ? theApp.m_programDir + "tips.htm" : path;
    std::string error;
    int fd = SjisToOs(m_pathSjis, m_path) ? open(m_path.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    struct stat st {};
    // Opening a directory for reading can succeed, so anything but a regular file is turned away
    // here. The same stat result later supplies the time stamp.
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        close(fd);
        fd = -1;
    }
    if (fd >= 0) {
        char buffer[65536];
        for (;;) {
            // An interrupted read is simply tried again. Any other error drops the file as a
            // whole: bytes already read stay in m_data, but m_haveFile becomes false.
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n > 0) m_data.append(buffer, static_cast<std::size_t>(n));
            else if (n == 0) break;
            else if (errno != EINTR) {
                close(fd);
                fd = -1;
                break;
            }
        }
    }
    m_haveFile = fd >= 0;
    if (fd >= 0) close(fd);
    if (!m_haveFile) {
        m_pos = -1;
        // ShowStartupTip builds the dialog before it knows whether to show it, so without this
        // test a user who has turned the start-up tip off would still get the message at start-up.
        if (m_showAtStartup) {
            char text[1200];
            std::snprintf(text, sizeof text, "can't open '%s'.", m_pathSjis.substr(0, 1024).c_str());
            AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        }
        return;
    }
    // A changed file starts from its beginning.
    const std::string stamp = TimeText(st);
    // The saved position is a byte offset and means nothing in a file with other contents.
    if (GetProfileString(kTipSection, "TimeStamp", "") != stamp) {
        filePos = 0;
        WriteProfileString(kTipSection, "TimeStamp", stamp.c_str());
    }
    // A position equal to the size is allowed: ShowNextTip then wraps to the beginning at once.
    if (filePos < 0 || filePos > static_cast<long>(m_data.size())) filePos = 0;
    // The marks must be laid over the buffer before CountTips, which counts mastered tips by their
    // marker. ShowNextTip comes last because it needs the category index and the tip count for its
    // text.
    ApplyUserMarks();
    BuildCategoryIndex();
    m_pos = filePos;
    CountTips();
    m_pos = filePos;
    ShowNextTip();
}

CTipsDlg::~CTipsDlg() {
    // The position lies after the body of the tip shown last, so the next dialog opens with the
    // tip that follows it.
    if (m_haveFile && m_pos >= 0) WriteProfileInt(kTipSection, "FilePos", static_cast<int>(m_pos));
}

std::string CTipsDlg::TipKey(long tipLine) const {
    long p = tipLine;
    // The key starts after the marker, so it is the same whether the tip is marked or not. Tips
    // with identical title lines share one entry.
    const std::string line = ReadLine(p, 4096);
    return line.size() > kMarkerLength ? line.substr(kMarkerLength) : std::string();
}

void CTipsDlg::ApplyUserMarks() {
    for (long p = 0; p < static_cast<long>(m_data.size());) {
        const long start = p;
        if (!TipKind(ReadLine(p, 4096))) continue;
        // The default of -1 tells "no entry" from a stored 0. Only an entry overrides the file's
        // own marker, and a stored 0 reopens a tip that the file marks as mastered.
        const int mark = static_cast<int>(GetProfileInt(kMasteredSection, TipKey(start).c_str(), -1));
        if (mark >= 0) m_data[static_cast<std::size_t>(start) + kMarkByte] = mark ? kMasteredMark : kOpenMark;
    }
}

std::string CTipsDlg::ReadLine(long& pos, std::size_t limit) const {
    // CR, LF and CR LF each end a line. With "ab", CR LF, "cd" and pos 0, the result is "ab" and
    // pos becomes 4; the next call gives "cd" and pos 6. A pos inside the data moves on by at
    // least one byte, even on an empty line, and the scanning loops rely on that to finish. The
    // limit shortens only the returned text: pos still passes the whole line.
    const std::size_t start = static_cast<std::size_t>(pos);
    std::size_t end = start;
    while (end < m_data.size() && m_data[end] != '\r' && m_data[end] != '\n') ++end;
    std::size_t next = end;
    if (next < m_data.size() && m_data[next] == '\r') ++next;
    if (next < m_data.size() && m_data[next] == '\n') ++next;
    pos = static_cast<long>(next);
    return m_data.substr(start, std::min(end - start, limit));
}

int CTipsDlg::TipKind(const std::string& line) {
    // A marker followed directly by a tag has no title text, as in "◎ </b></p>", and is not
    // counted as a tip.
    if (line.size() > kMarkerLength && line[kMarkerLength] == '<') return 0;
    if (StartsWith(line, kOpenMarker)) return 1;
    if (StartsWith(line, kMasteredMarker)) return 2;
    return 0;
}

long CTipsDlg::PreviousLineStart(long pos) const {
    // From a line start this goes back over one line end and then to the start of the line before.
    // With "ab", CR LF, "cd", CR LF, position 8 gives 4, and 4 gives 0. From the end of a file
    // without a final line end it gives the start of the last line, so scans may begin at the
    // size. At 0 it stays at 0, and callers must test for that themselves.
    long q = pos;
    if (q > 0 && m_data[static_cast<std::size_t>(q - 1)] == '\n') --q;
    if (q > 0 && m_data[static_cast<std::size_t>(q - 1)] == '\r') --q;
    while (q > 0 && m_data[static_cast<std::size_t>(q - 1)] != '\r' && m_data[static_cast<std::size_t>(q - 1)] != '\n') --q;
    return q;
}

void CTipsDlg::BuildCategoryIndex() {
    m_categoryCount = 0;
    // The scan stops once the fixed array is full. Entries are added in file order, so their
    // offsets ascend, which GetCategoryName depends on.
    for (long p = 0; p < static_cast<long>(m_data.size()) && m_categoryCount < kTipsMaxCategories;) {
        const long start = p;
        const std::string line = ReadLine(p, 1024);
        if (!StartsWith(line, kHeading)) continue;
        const std::string rest = line.substr(std::strlen(kHeading));
        TipCategory& c = m_categories[m_categoryCount++];
        c.offset = static_cast<std::uint32_t>(start);
        // The name runs to the next tag: "Editing</font></h4>" gives "Editing". Without a tag,
        // find returns npos and the whole rest is taken.
        c.name = rest.substr(0, rest.find('<'));
    }
}

void CTipsDlg::CountTips() {
    m_tipCount = m_masteredCount = 0;
    for (long p = 0; p < static_cast<long>(m_data.size());) {
        const int kind = TipKind(ReadLine(p, 4096));
        if (kind) ++m_tipCount;
        if (kind == 2) ++m_masteredCount;
    }
}

std::string CTipsDlg::GetCategoryName() const {
    // Searches from the last heading back for one that starts before m_pos. ShowNextTip calls this
    // with m_pos just past the title line, so the strict comparison leaves out a heading that
    // begins exactly there. Entry 0 is the fallback and also serves tips that stand before the
    // first heading.
    for (int i = m_categoryCount - 1; i >= 1; --i)
        if (static_cast<long>(m_categories[i].offset) < m_pos) return m_categories[i].name;
    return m_categoryCount > 0 ? m_categories[0].name : std::string();
}

// ---- Showing tips ------------------------------------------------------------------------------------------

void CTipsDlg::ShowNextTip() {
    // Works on members only and leaves the controls alone, because the constructor calls it before
    // the window exists. Callers with a window follow it with UpdateData(FALSE).
    if (m_pos < 0) return;
    const long size = static_cast<long>(m_data.size());
    bool wrapped = false;
    for (;;) {
        if (m_pos >= size) {
            // The first time the end is reached, the scan restarts at 0; the second time, the
            // whole file has been looked through without a tip to show. Without this, hiding
            // mastered tips when all are mastered would loop for good.
            if (wrapped) {
                m_tipText = m_tipCount > 0 ? kAllMastered : kNoTips;
                // Makes ToggleMastered do nothing while the message stands in place of a tip.
                m_tipShown = 0;
                return;
            }
            wrapped = true;
            m_pos = 0;
            continue;
        }
        m_lineStart = m_pos;
        const std::string line = ReadLine(m_pos, 4096);
        const int kind = TipKind(line);
        if (!kind || (kind == 2 && !m_showMastered)) continue;
        const long tipLine = m_lineStart;
        std::string title = line.substr(std::min(kMarkerLength, line.size()));
        std::string text = kAuthorLabel;
        // Splits the author off the title. The parts go from the outside in: closing tags, then
        // the parenthesis, then the honorific. For "T（by X氏）</b></p>" the title becomes "T" and
        // the author passes through "X氏）" and "X氏" to "X". Without an author the label stays, with
        // nothing after it.
        if (const std::size_t by = FindAtCharacter(title, kAuthorIntro); by != std::string::npos) {
            std::string author = title.substr(by + std::strlen(kAuthorIntro));
            title.resize(by);
            // Closing tags after the name ("</b></p>") are no part of it.
            while (!author.empty() && author.back() == '>') {
                const std::size_t open = author.rfind('<');
                if (open == std::string::npos) break;
                author.resize(open);
            }
            if (EndsWithCharacter(author, kCloseParen)) author.resize(author.size() - 2);
            if (EndsWithCharacter(author, kAuthorHonorific)) author.resize(author.size() - 2);
            text += author;
        }
        text += "\r\n";
        text += kCategoryLabel + GetCategoryName() + "\r\n" + kTitleLabel + title + "\r\n\r\n";
        // A title on the last line has no body; the loop then wraps or ends at its top.
        if (m_pos >= size) continue;
        const long bodyStart = m_pos;
        m_lineStart = m_pos;
        const std::string body = ReadLine(m_pos, 4096);
        if (!StartsWith(body, kBodyPrefix)) {
            // A tip without its body line is not shown; the search goes on from that line.
            m_pos = bodyStart;
            continue;
        }
        // Set only once the body is found, so m_tipLine belongs to a tip that was really shown and
        // not to a title passed over.
        m_tipLine = tipLine;
        // The title still carries its closing tags at this point; they go here together with the
        // tags of the body.
        m_tipText = HtmlToTipText(text + body.substr(std::strlen(kBodyPrefix)));
        m_mastered = kind == 2 ? 1 : 0;
        m_tipShown = 1;
        return;
    }
}

void CTipsDlg::ShowPositionedTip(long pos) {
    // The position should be a tip's title line. If that tip cannot be shown, ShowNextTip goes on
    // to a later one.
    m_pos = pos;
    ShowNextTip();
    UpdateData(FALSE);
}

void CTipsDlg::ShowPreviousTip() {
    if (m_pos < 0) return;
    UpdateData(TRUE);
    // Starts after the shown tip, so going backwards the first tip met is normally the shown one
    // and the second is the one wanted. With title lines at 0, 100 and 200 and the first tip
    // shown, the scan meets 0, wraps to the end and stops at 200.
    long p = m_pos;
    int found = 0, starts = 0;
    for (;;) {
        if (p <= 0) {
            // Reaching the start once means wrapping to the end; reaching it a second time means
            // no two matches were found, and the display stays as it is.
            if (++starts == 2) return;
            p = static_cast<long>(m_data.size());
            if (p == 0) return;
        }
        p = PreviousLineStart(p);
        long q = p;
        const int kind = TipKind(ReadLine(q, 4096));
        if (kind && (kind == 1 || m_showMastered) && ++found == 2) break;
    }
    ShowPositionedTip(p);
}

void CTipsDlg::ShowRandomTip() {
    // The distribution needs an upper bound that is not below its lower one, so a count of zero
    // must not get past this line.
    if (!m_haveFile || m_tipCount <= 0) return;
    // A uniform index below the count of tips.
    const int n = std::uniform_int_distribution<int>(0, m_tipCount - 1)(m_random);
    int seen = 0;
    for (long p = 0; p < static_cast<long>(m_data.size());) {
        const long start = p;
        if (!TipKind(ReadLine(p, 4096))) continue;
        // The index counts mastered tips too. If the drawn tip is mastered and such tips are
        // hidden, ShowNextTip moves on to the next one it may show.
        if (seen++ == n) {
            ShowPositionedTip(start);
            return;
        }
    }
}

void CTipsDlg::ToggleMastered() {
    if (!m_tipShown || m_tipLine < 0) return;
    // The box has already changed when this runs, so m_mastered now holds the state the user
    // wants, not the old one.
    UpdateData(TRUE);
    const std::size_t at = static_cast<std::size_t>(m_tipLine) + kMarkByte;
    const char mark = m_mastered ? kMasteredMark : kOpenMark;
    if (at >= m_data.size() || m_data[at] == mark) return;
    // The setting is written before the buffer. If that fails, the box is put back, and the marker
    // and the count stay as they were, so all of them still agree.
    if (!WriteProfileInt(kMasteredSection, TipKey(m_tipLine).c_str(), m_mastered ? 1 : 0)) {
        m_mastered = m_mastered ? 0 : 1;
        UpdateData(FALSE);
        return;
    }
    m_data[at] = mark;
    m_masteredCount += m_mastered ? 1 : -1;
    UpdateProgress();
}

void CTipsDlg::UpdateProgress() {
    if (m_tipCount <= 0) return;
    // Tenths of a percent, rounded to nearest by adding half the divisor. For 2 of 3 tips this is
    // (2000 + 1) / 3 = 667, shown as "(66.7%)".
    const int v = (m_masteredCount * 1000 + m_tipCount / 2) / m_tipCount;
    char text[32];
    std::snprintf(text, sizeof text, "(%d.%d%%)", v / 10, v % 10);
    SetDlgItemText(kTipsShare, text);
}

// ---- Search ------------------------------------------------------------------------------------------------

void CTipsDlg::SearchTips(bool forward) {
    if (!m_haveFile) return;
    UpdateData(TRUE);
    if (m_searchText.empty()) {
        AfxMessageBox(kNoSearchText, MB_OK);
        return;
    }
    std::string pattern;
    // The search runs over the file's raw HTML, so the typed text is put into the same form first.
    // If that fails, it is used as typed.
    if (!transTextHtml(m_searchText.data(), m_searchText.data() + m_searchText.size(), pattern)) pattern = m_searchText;
    CZkFind find;
    if (!find.setup(pattern.c_str(), FIND_IGNORE_CASE | FIND_FOLD_WIDTH)) {
        AfxMessageBox(find.m_errorMessage.empty() ? kBadSearchText : find.m_errorMessage.c_str(), MB_OK);
        return;
    }
    const long size = static_cast<long>(m_data.size());
    // This is -1 when no tip has been shown yet. No line starts there, so then only the count of
    // wraps ends the search.
    const long start = m_tipLine;
    // The text of the tip at t: up to the next tip line, the next heading or the end.
    auto tipEnd = [&](long t) {
        long p = t;
        // Steps over the tip's own title line first; otherwise the loop would stop on it at once.
        ReadLine(p, 4096);
        while (p < size) {
            long q = p;
            const std::string line = ReadLine(q, 4096);
            if (TipKind(line) || StartsWith(line, "<h4>")) break;
            p = q;
        }
        return p;
    };
    // Searches one tip's bytes only, so a match cannot run over into the next tip.
    auto tryTip = [&](long t) {
        const char* begin = m_data.data() + t;
        const char* end = m_data.data() + tipEnd(t);
        if (!find.doSearch(begin, end, begin)) return false;
        ShowPositionedTip(t);
        return true;
    };
    // Every tip once, wrapping round once; the starting tip ends the search.
    int wraps = 0;
    // With tips A, B and C and B shown, forward tries C, then A; backward tries A, then C. Both
    // stop on reaching B, which is not searched itself.
    if (forward) {
        long p = m_pos < 0 ? 0 : m_pos;
        for (;;) {
            if (p >= size) {
                if (++wraps == 2) break;
                p = 0;
                continue;
            }
            const long t = p;
            if (!TipKind(ReadLine(p, 4096))) continue;
            if (t == start) break;
            if (tryTip(t)) return;
        }
    } else {
        long p = start < 0 ? 0 : start;
        for (;;) {
            if (p <= 0) {
                if (++wraps == 2) break;
                // The size is a valid starting point for PreviousLineStart, which gives the last
                // line from there.
                p = size;
                if (p == 0) break;
            }
            p = PreviousLineStart(p);
            long q = p;
            if (!TipKind(ReadLine(q, 4096))) continue;
            if (p == start) break;
            if (tryTip(p)) return;
        }
    }
    AfxMessageBox(kNoMatch, MB_OK);
}

// ---- The dialog --------------------------------------------------------------------------------------------

void CTipsDlg::DoDataExchange(CDataExchange* dx) {
    // UpdateData(TRUE) brings the controls into these members and UpdateData(FALSE) does the
    // reverse, so a member changed in between is lost if the controls are read again before it is
    // written out.
    DDX_Check(dx, kTipsStartupBox, m_showAtStartup);
    // The tip area is read-only and shows its line ends its own way: the text goes out, never back.
    if (!dx->m_bSaveAndValidate) DDX_Text(dx, kTipsText, m_tipText);
    DDX_Check(dx, kTipsMasteredBox, m_mastered);
    DDX_Check(dx, kTipsShowMasteredBox, m_showMastered);
    DDX_Text(dx, kTipsSearchText, m_searchText);
}

BOOL CTipsDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // Only these three buttons are disabled. The mastered box and the searches stay enabled but
    // return early when there is no file.
    if (!m_haveFile) {
        for (int id : {kTipsNext, kTipsPrevious, kTipsRandom})
            if (CDlgCtrl* c = GetDlgItem(id)) c->EnableWindow(FALSE);
    }
    if (m_tipFont.IsValid()) {
        if (CDlgCtrl* c = GetDlgItem(kTipsText)) c->SetFont(&m_tipFont);
        if (CDlgCtrl* c = GetDlgItem(kTipsSearchText)) c->SetFont(&m_tipFont);
    }
    // Room for the picture and the line of the header.
    if (CDlgCtrl* header = GetDlgItem(kTipsHeader)) {
        if (QWidget* w = header->GetInputWidget()) w->setMinimumHeight(40);
        ::InvalidateRect(header->GetSafeHwnd(), nullptr, FALSE);
    }
    // Needs the controls, so it cannot be done in the constructor. Without tips it leaves the
    // field's text from the template.
    UpdateProgress();
    m_searchHasFocus = 0;
    return TRUE;
}

// The base method is not called, so Enter searches and the dialog stays open.
void CTipsDlg::OnOK() { SearchTips(true); }

void CTipsDlg::OnCancel() {
    // The boxes are read first, so the settings get their state at closing. The reading position
    // is saved by the destructor instead.
    UpdateData(TRUE);
    WriteProfileInt(kTipSection, "StartUp", m_showAtStartup ? 0 : 1);
    WriteProfileInt(kTipSection, "dispMasterdTips", m_showMastered);
    EndDialog(IDCANCEL);
}

BOOL CTipsDlg::PreTranslateMessage(MSG* pMsg) {
    // Brought up to date before the message is handed on, so the value is that of the moment
    // before the message takes effect.
    m_searchHasFocus = GetFocusedControlId() == kTipsSearchText ? 1 : 0;
    return CDialog::PreTranslateMessage(pMsg);
}

BOOL CTipsDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case kTipsNext:
            // ShowNextTip does no exchange with the controls itself. Reading them first picks up
            // the box for showing mastered tips and keeps the search text, which the write-back
            // would otherwise replace with an older value.
            UpdateData(TRUE);
            ShowNextTip();
            UpdateData(FALSE);
            return TRUE;
        case kTipsPrevious: ShowPreviousTip(); return TRUE;
        case kTipsRandom: ShowRandomTip(); return TRUE;
        case kTipsMasteredBox: ToggleMastered(); return TRUE;
        case kTipsSearchForward: SearchTips(true); return TRUE;
        case kTipsSearchBackward: SearchTips(false); return TRUE;
        default: break;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CTipsDlg::OnDrawItem(int id, DRAWITEMSTRUCT* dis) {
    if (id != kTipsHeader) return;
    CDC* dc = CDC::FromHandle(dis->hDC);
    const RECT r = dis->rcItem;
    dc->FillSolidRect(&r, GetSysColor(COLOR_WINDOW));
    // Picture 199: a small lamp.
    const int x = r.left + 6, y = r.top + 6;
    CBrush glass(RGB(255, 230, 80));
    CPen outline(PS_SOLID, 1, RGB(120, 90, 0));
    CBrush* oldBrush = dc->SelectObject(&glass);
    CPen* oldPen = dc->SelectObject(&outline);
    const POINT bulb[] = {{x + 8, y}, {x + 16, y}, {x + 22, y + 6}, {x + 22, y + 14}, {x + 16, y + 20},
                          {x + 8, y + 20}, {x + 2, y + 14}, {x + 2, y + 6}};
    dc->Polygon(bulb, 8);
    CBrush base(RGB(140, 140, 140));
    dc->SelectObject(&base);
    dc->Rectangle(x + 8, y + 20, x + 17, y + 27);
    // The old brush and pen go back before the local ones are destroyed at the end of the method,
    // as a GDI object must not be deleted while it is selected.
    dc->SelectObject(oldBrush);
    dc->SelectObject(oldPen);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
    const int length = static_cast<int>(std::strlen(kHeaderText));
    const SIZE size = dc->GetTextExtent(kHeaderText, length);
    // Centres the text in the area that begins 12 pixels below the top. For a height of 40 and
    // text 16 high this is 12 + (28 - 16) / 2 = 18. In a low header the result can fall above the
    // top, and the next line then uses the top.
    const int textY = r.top + 12 + ((r.bottom - r.top - 12) - size.cy) / 2;
    dc->TextOut(x + 24 + 12, textY < r.top ? r.top : textY, kHeaderText, length);
}

// ---- The commands ---------------------------------------------------------------------------------------------

void CZukaApp::OnShowTips() {
    CTipsDlg dlg(m_pMainWnd);
    dlg.DoModal();
}

void CZukaApp::ShowStartupTip() {
    if (!StartupDialogsWanted()) return;
    // The dialog object must be made first, because its constructor is what reads the start-up
    // setting tested below.
    CTipsDlg dlg(m_pMainWnd);
    if (dlg.m_showAtStartup) dlg.DoModal();
}
