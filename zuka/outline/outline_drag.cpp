// Dragging a document node onto a folder node copies the document's file, as it is on disk, into that
// folder. The copy goes to a temporary file beside the destination and replaces it only when whole.
#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/hooks.h"
#include "platform/ui/input/input.h"
#include "zuka/shell/app_core.h"
#include "zuka/document/doc.h"
#include "zuka/outline/outline_bar.h"
#include "zuka/settings/file_path.h"
#include "zuka/view/child_frame.h"
#include "zuka/view/view.h"

namespace {

// The message texts are spelled as Shift_JIS byte escapes, so the encoding this source is saved in
// cannot change them; the comment at the end of each line gives the readable text. A hex escape
// takes in every hex digit that follows it, so a plain letter from a to f or a digit put straight
// after one would become part of that byte.
constexpr const char kIsDirectory[] = "'%s' \x82\xcd\x83\x66\x83\x42\x83\x8c\x83\x4e\x83\x67\x83\x8a\x82\xc5\x82\xb7\x81\x42";  // '%s' はディレクトリです。
constexpr const char kExists[] = "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcd\x8a\xf9\x82\xc9\x91\xb6\x8d\xdd\x82\xb5\x82\xdc\x82\xb7\x81\x42\r\n\x8f\xe3\x8f\x91\x82\xab\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81\x48";  // ファイルは既に存在します。\r\n上書きしますか？
constexpr const char kSameFile[] = "\x83\x52\x83\x73\x81\x5b\x8c\xb3\x82\xc6\x83\x52\x83\x73\x81\x5b\x90\xe6\x82\xaa\x93\xaf\x82\xb6\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc5\x82\xb7\x81\x42";  // コピー元とコピー先が同じファイルです。
constexpr const char kCopyFailed[] = "\x83\x52\x83\x73\x81\x5b\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42";  // コピーできませんでした。

// Puts the value in by search and not by printf, so a percent sign in a file name stays plain
// text. Just the first "%s" is replaced; a format without one comes back unchanged.
std::string Replace(const char* format, const std::string& value) {
    std::string text(format);
    const std::size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, value);
    return text;
}

void Fail(const std::string& file, int error) {
    std::string text = std::string(kCopyFailed) + "\r\n" + file + ": " + std::strerror(error);
    AfxMessageBox(text.c_str(), MB_OK | MB_ICONEXCLAMATION);
}

// A write may take fewer bytes than asked, so the loop moves on by what was taken until n is 0. A
// call interrupted by a signal is tried again; any other error returns false with errno still set
// for the caller.
bool WriteAll(int fd, const char* p, std::size_t n) {
    while (n) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

}  // namespace

// Copies `source` over `destination` so that the destination is the old file or the whole new one.
// A destination that is a symbolic link is replaced through its target. False with errno and the file
// the failure concerns.
bool SafeCopyFile(const std::string& source, const std::string& destination, std::string* failedFile) {
    std::string target = destination;
    char resolved[4096];
    struct stat lst {};
    // The later rename would put a plain file in the place of the link itself, so the path is
    // resolved first and the link goes on pointing at the replaced file. If realpath fails, the
    // link's own path stays the target.
    if (::lstat(destination.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode) && ::realpath(destination.c_str(), resolved))
        target = resolved;
    *failedFile = source;
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st {};
    if (::fstat(in, &st) != 0) {
        // The close may change errno, so the value of the failed call is kept and put back for the
        // message in Drop.
        const int e = errno;
        ::close(in);
        errno = e;
        return false;
    }
    struct stat old {};
    // Must be asked before the rename: afterwards the old file's owner can no longer be read from
    // this path.
    const bool hadOld = ::stat(target.c_str(), &old) == 0;
    // The temporary file has to be in the target's own folder, since rename works only within one
    // file system. For "/a/b.txt" the last slash is at 2, so the folder is "/a/"; without a slash
    // rfind gives npos, npos + 1 is 0, and the folder is empty, which means the current directory.
    std::string folder = target.substr(0, target.rfind('/') + 1);
    std::string temp = folder + ".zuka-copy-XXXXXX";
    *failedFile = target;
    // mkstemp writes the chosen name over the X characters in temp, so the rename and the unlink
    // below act on the file really made.
    const int out = ::mkstemp(temp.data());
    if (out < 0) {
        const int e = errno;
        ::close(in);
        errno = e;
        return false;
    }
    char buffer[65536];
    bool ok = true;
    std::int64_t total = 0;
    for (;;) {
        const ssize_t r = ::read(in, buffer, sizeof buffer);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            *failedFile = source;
            ok = false;
            break;
        }
        if (r == 0) break;
        if (!WriteAll(out, buffer, static_cast<std::size_t>(r))) {
            ok = false;
            break;
        }
        total += r;
    }
    // Taken at once, as the calls below may overwrite errno. It has a meaning only when the loop
    // ended with ok false; each later failure stores its own value.
    int e = errno;
    // A source that grew or shrank while it was read gives a total other than the size taken at
    // the start. Such a copy counts as failed, and the old destination stays.
    if (ok && total != st.st_size) {
        ok = false;
        e = EIO;
    }
    // The data is forced to disk before the rename, so that a crash cannot leave the new name on a
    // file whose contents were not yet written.
    if (ok && ::fsync(out) != 0) {
        ok = false;
        e = errno;
    }
    // mkstemp makes a file that only its owner may read and write, so the source's permission bits
    // are set here, and its times too. The owner and group come from the file being replaced, when
    // there was one. Failures of these calls do not fail the copy.
    if (ok) {
        ::fchmod(out, st.st_mode & 07777);
        if (hadOld) (void)::fchown(out, old.st_uid, old.st_gid);
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out, times);
    }
    // The descriptor is closed on every path, but an error here counts only if nothing failed
    // before, so the first error is the one reported. Some file systems report a failed write only
    // at close.
    if (::close(out) != 0 && ok) {
        ok = false;
        e = errno;
    }
    ::close(in);
    // rename swaps the name in one step: another program opening the target finds either the old
    // file or the complete new one.
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        e = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        errno = e;
    }
    return ok;
}

// Only a document node whose frame shows a text view can be dragged. The item and the view are
// remembered for Drop, which compares them with the state at the time of the release.
void COutlineTree::BeginDrag(HTREEITEM item) {
    if (GetNodeKind(item) != kNodeDocument) return;
    CChildFrame* frame = m_pBar->FrameOfNode(item);
    CZukaView* view = frame ? dynamic_cast<CZukaView*>(frame->GetActiveView()) : nullptr;
    if (!view) return;
    m_hDragItem = item;
    m_pDragView = view;
    m_hDropTarget = nullptr;
    m_bDragging = 1;
    POINT screen{};
    RECT row{};
    if (GetItemRect(item, &row, TRUE)) screen = POINT{row.left, row.top};
    ClientToScreen(&screen);
    BeginDragImage(item, screen);
    SetCapture();
}

bool COutlineTree::IsDropTarget(HTREEITEM target) const {
    // The parent of the dragged node is refused because the document is already listed in that
    // folder.
    return target && target != m_hDragItem && target != GetParentItem(m_hDragItem) &&
           GetNodeKind(target) == kNodeDirectory;
}

void COutlineTree::OnMouseMove(UINT nFlags, POINT point) {
    if (!m_bDragging) {
        CTreeWnd::OnMouseMove(nFlags, point);
        return;
    }
    POINT screen = point;
    ClientToScreen(&screen);
    MoveDragImage(screen);
    HTREEITEM target = HitTest(point);
    m_hDropTarget = target;
    SelectDropTarget(target);
    // The initializer of a static local runs once, so the cursor is defined at the first move of
    // the first drag and found ready after that.
    static const bool defined = [] {
        DefineCursorResource(kCursorNoDrop, CursorLook::Forbidden);
        return true;
    }();
    (void)defined;
    SetCursor(IsDropTarget(target) ? LoadCursor(nullptr, IDC_ARROW) : LoadCursorResource(kCursorNoDrop));
}

void COutlineTree::EndDrag() {
    // Cleared before the capture is released: ReleaseCapture leads to OnCaptureChanged, which
    // would otherwise end the drag a second time.
    m_bDragging = 0;
    EndDragImage();
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    if (GetCapture() == this) ReleaseCapture();
    SelectDropTarget(nullptr);
    m_hDropTarget = nullptr;
}

void COutlineTree::OnCaptureChanged(CWnd* wnd) {
    // Reached with the flag still set when another window takes the capture in the middle of a
    // drag. The drag is then dropped without a copy, and the later button release goes to the base
    // class.
    if (m_bDragging && wnd != this) {
        m_bDragging = 0;
        EndDragImage();
            SelectDropTarget(nullptr);
    }
    CTreeWnd::OnCaptureChanged(wnd);
}

void COutlineTree::Drop() {
    const HTREEITEM target = m_hDropTarget;
    CZukaView* view = m_pDragView;
    // The view is looked up again: the document may have closed during the drag.
    CChildFrame* frame = m_pBar->FrameOfNode(m_hDragItem);
    // The remembered view pointer is only compared until it proves to be the frame's present view;
    // it must not be used before this test, since the view may be gone.
    if (!frame || dynamic_cast<CZukaView*>(frame->GetActiveView()) != view || !view->GetDocument()) return;
    if (!IsDropTarget(target)) return;
    const std::string source = view->GetDocument()->GetPathName();
    std::string name;
    GetFileNamePart(name, source.c_str());
    // A folder node's text serves as the folder's path, so "/home/a" and "x.txt" give
    // "/home/a/x.txt".
    std::string folder = GetItemText(target);
    if (!folder.empty() && folder.back() != '/') folder += '/';
    const std::string destination = folder + name;
    struct stat dst {};
    // A document without a file name has an empty name, which leaves just the folder as
    // destination; it gets the same message as a name that is already a directory.
    if (name.empty() || (::stat(destination.c_str(), &dst) == 0 && S_ISDIR(dst.st_mode))) {
        AfxMessageBox(Replace(kIsDirectory, destination).c_str(), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    struct stat src {};
    const bool exists = ::stat(destination.c_str(), &dst) == 0;
    // Device and inode together identify a file, so this also finds the same file reached by
    // another path, a symbolic link or a hard link.
    if (exists && ::stat(source.c_str(), &src) == 0 && src.st_dev == dst.st_dev && src.st_ino == dst.st_ino) {
        AfxMessageBox(kSameFile, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // Both No and Cancel leave the existing file alone.
    if (exists && AfxMessageBox(kExists, MB_YESNOCANCEL | MB_ICONQUESTION) != IDYES) return;
    std::string failed;
    if (!SafeCopyFile(source, destination, &failed)) Fail(failed, errno);
}

void COutlineTree::OnLButtonUp(UINT nFlags, POINT point) {
    if (!m_bDragging) {
        CTreeWnd::OnLButtonUp(nFlags, point);
        return;
    }
    m_hDropTarget = HitTest(point);
    // The drag is ended before Drop so that the capture and the drag image are gone when a message
    // box opens. EndDrag clears the drop target, which is why the target is looked up again after
    // it.
    EndDrag();
    m_hDropTarget = HitTest(point);
    Drop();
    m_hDropTarget = nullptr;
    m_pDragView = nullptr;
    m_hDragItem = nullptr;
}
