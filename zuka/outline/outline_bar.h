// The outline pane: a docking bar at the side of the main frame whose tree shows every open document
// under the node of its folder, with the document's headings below it. The user moves through the
// tree with vi-like keys, jumps to headings, folds branches, searches the node texts and edits a
// document by its sections; scripts reach it through three private messages.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "platform/ui/bars/toolbar.h"
#include "platform/ui/tree/treewnd.h"
#include "zuka/outline/outline_pane.h"
#include "zuka/outline/sizing_bar.h"

class CChildFrame;
class CZukaDoc;
class CZukaView;
class COutlineBar;

inline constexpr UINT kOutlineBarId = 998;
inline constexpr UINT kOutlineTreeId = 1000;
inline constexpr UINT kOutlineMenuResource = 124;
inline constexpr UINT kOutlineImagesResource = 164;
inline constexpr UINT kOutlineButtonImagesResource = 115;
inline constexpr UINT kCursorNoDrop = 169;

enum OutlineNodeKind { kNodeDirectory = 0, kNodeDocument = 1, kNodeHeading = 2 };

// The tree of the pane.
class COutlineTree : public CTreeWnd {
public:
    explicit COutlineTree(COutlineBar* bar) : m_pBar(bar) {}
    // 0 directory, 1 document, 2 heading, from the node's normal image.
    int GetNodeKind(HTREEITEM node) const;

    // The drag of a document node onto a folder node (outline_drag.cpp).
    HTREEITEM m_hDragItem = nullptr;
    HTREEITEM m_hDropTarget = nullptr;
    CZukaView* m_pDragView = nullptr;
    BYTE m_bDragging = 0;
    void BeginDrag(HTREEITEM item);
    // Whether the node under the pointer takes the dragged document.
    bool IsDropTarget(HTREEITEM target) const;

protected:
    void OnMouseMove(UINT nFlags, POINT point) override;
    void OnLButtonUp(UINT nFlags, POINT point) override;
    void OnCaptureChanged(CWnd* wnd) override;

private:
    void EndDrag();
    void Drop();
    COutlineBar* m_pBar;
};

// The tree control as the analysis places nodes through it.
class CTreeWndOps : public COutlineTreeOps {
public:
    explicit CTreeWndOps(CTreeWnd& tree) : m_tree(tree) {}
    OutlineNode GetFirstChild(OutlineNode node) const override;
    OutlineNode GetNextSibling(OutlineNode node) const override;
    std::string GetText(OutlineNode node) const override;
    void SetText(OutlineNode node, std::string_view text) override;
    void SetData(OutlineNode node, std::uint32_t data) override;
    OutlineNode InsertChild(OutlineNode parent, std::string_view text, int image, int selectedImage,
                            std::uint32_t data) override;
    void DeleteChildren(OutlineNode node) override;
    void Expand(OutlineNode node) override;
    std::string_view TextView(OutlineNode node, std::string& scratch) const override;
    void BeginFill(std::size_t count) override;
    void EndFill() override;

private:
    CTreeWnd& m_tree;
};

// The images of the tree (bitmap 164, 16 × 16, blue transparent) and of the caption buttons (bitmap
// 115, 13 × 13, green transparent), drawn in code.
BOOL LoadOutlineImages(CBitmap& strip);
BOOL LoadOutlineButtonImages(CBitmap& strip);
// Menu 124, the pane's context menu, as a popup.
BOOL LoadOutlineMenu(CMenu& menu);

class COutlineBar : public CCJControlBar, public COutlinePaneOps {
public:
    COutlineBar();
    ~COutlineBar() override;

    COutlineTree m_tree{this};
    CImageList m_images;
    HTREEITEM m_hLastSelected = nullptr;
    // Each document frame's node, kept by the functions that make, move and remove document nodes,
    // so that finding one costs the same with a thousand documents open as with one.
    std::unordered_map<HWND, HTREEITEM> m_documentItems;
    HWND m_hActiveFrame = nullptr;  // the document frame last activated from the pane
    BYTE m_bSelfFocus = 0;
    BYTE m_bCountGiven = 0;
    BYTE m_bUpdating = 0;
    BYTE m_bAnalysed = 0;
    BYTE m_bMenuOpen = 0;            // the context menu is open, or its choice not yet handled
    int m_nCount = 1;
    POINT m_ptRightClick{};          // screen point of the last right-button press
    std::string m_lastPattern;       // the last search of the tree
    bool m_searchBackward = false;

    // ---- COutlinePaneOps ----
    COutlineTreeOps& Tree() override;
    OutlineNode FindDocumentNode(CChildFrame* frame) override;
    OutlineNode AddDocumentNode(CChildFrame* frame, const std::string& title, const std::string& path,
                                bool specialIcon) override;
    OutlineNode GetSelectedNode() override;
    OutlineNode GetDocumentNodeOf(OutlineNode node) override;
    void SelectNode(OutlineNode node) override;
    void SetUpdating(bool updating) override { m_bUpdating = updating ? 1 : 0; }
    void SetAnalysed(bool analysed) override { m_bAnalysed = analysed ? 1 : 0; }

    // ---- Operations of the application, the frame and the views ----
    HTREEITEM FindDocumentItem(CChildFrame* frame) const;
    void UpdateDocumentNode(CChildFrame* frame, CZukaDoc* doc, const std::string& title, const std::string& path);
    void RemoveDocumentNode(CChildFrame* frame);
    void SelectDocumentNode(CChildFrame* frame);
    CZukaView* GetSelectedView() const;
    // The frame a node stands for (a heading: its document's); null for a folder node or a frame
    // whose window is gone.
    CChildFrame* FrameOfNode(HTREEITEM node) const;
    HTREEITEM DocumentItemOf(HTREEITEM node) const;
    BOOL IsDocumentSelected() const;
    BOOL IsDirectorySelected() const;
    BOOL SelectedDocumentHasHeadings() const;
    void GetSelectedDirectory(std::string& out) const;
    void GetSelectedText(std::string& out) const;
    HTREEITEM SyncSelection(CZukaView* view, bool fold);
    // The deepest heading under the document node that begins at or before the logical line.
    HTREEITEM HeadingOfLine(HTREEITEM docNode, int line) const;
    void NoteLineInserted(CZukaView* view, int line);
    void ChangeWidth(bool widen, int count);
    void ApplyColors();
    BOOL IsBarVisible() const { return IsWindowVisible(); }
    BOOL IsHeadingNode(HTREEITEM node) const { return m_tree.GetNodeKind(node) == kNodeHeading; }
    void AnalyzeSelected();
    void UnanalyzeSelected();
    void CloseSelected();
    void SaveSelected();
    void SaveAndCloseSelected();
    void OpenInSelectedDirectory();
    void CopyFileNames();
    void CopyFullPaths();
    // Starts the desktop's file manager on the selected folder.
    void ExploreSelectedDirectory();

    // ---- Keys, commands, folding, searching ----
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void HandleKey(char key);
    void OnNewline();
    void Fold(HTREEITEM node, bool all);
    void Unfold(HTREEITEM node, int depth);  // depth < 0: everything
    void SearchTree(bool backward);
    void JumpToSelected();
    void OnTreeDoubleClick();
    void FocusSelectedView();
    void CursorKey(UINT vk, int count);
    // The next / previous sibling of the selected node's parent, or of the node itself when it is a
    // root node (Ctrl+Down / Ctrl+Up); nothing when there is none.
    void SelectNextBranch() { SelectBranch(true); }
    void SelectPrevBranch() { SelectBranch(false); }
    void SelectBranch(bool next);
    void SelectFirstOrLastSibling(bool last);
    void MoveByVisible(int rows);
    void ShowContextMenu(POINT screen);

    // ---- Section editing (outline_sections.cpp) ----
    BOOL GetSectionRange(HTREEITEM node, int& startLine, int& endLine, bool& toEnd) const;
    void DeleteSection();
    void YankSection();
    void PutSection(bool after);
    void SelectSection();
    void UndoInView(bool redo);
    void RenumberHeadings();

    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    int OnCreate(CREATESTRUCT* cs) override;
    void OnDestroy() override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnSetFocus(CWnd* oldWnd) override;
    void OnRButtonDown(UINT nFlags, POINT point) override;
    void OnContextMenu(CWnd* wnd, POINT point) override;
    void OnButton(UINT id) override;
    void LayoutContents() override;

private:
    friend class COutlineTree;
    void OnSelChanged(HTREEITEM node);
    void OnTreeFocus();
    int TakeCount();
    void ReanalyzeAndSync(CZukaView* view);
    HTREEITEM FindDirectoryNode(const std::string& folder) const;
    HTREEITEM MoveBranch(HTREEITEM node, HTREEITEM newParent);
    CTreeWndOps* m_ops;
};

// The pane of this instance; null when there is none.
COutlineBar* TheOutlineBar();
// Document order of two document nodes' frames (their window handles as item data): frames without
// a view first, then titles compared with digit runs by value. The context is 0, or the pane's own
// table of the keys it read for one sort.
int CompareDocumentFrames(LPARAM a, LPARAM b, LPARAM context);
int CompareDocumentTitles(const std::string& a, const std::string& b);
