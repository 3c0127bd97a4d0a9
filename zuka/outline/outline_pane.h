// What the analysis and the outline commands ask of the outline pane. The pane registers itself while
// it exists; with none registered the analysis does nothing, as it does without a pane.
#pragma once

#include <string>

#include "zuka/outline/outline_analysis.h"

class CChildFrame;

class COutlinePaneOps {
public:
    virtual ~COutlinePaneOps() = default;
    virtual COutlineTreeOps& Tree() = 0;
    // The node of the frame's document; 0 when it has none.
    virtual OutlineNode FindDocumentNode(CChildFrame* frame) = 0;
    virtual OutlineNode AddDocumentNode(CChildFrame* frame, const std::string& title, const std::string& path,
                                        bool specialIcon) = 0;
    virtual OutlineNode GetSelectedNode() = 0;
    // The document node that `node` is or lies under; 0 for a folder node or none.
    virtual OutlineNode GetDocumentNodeOf(OutlineNode node) = 0;
    virtual void SelectNode(OutlineNode node) = 0;
    // While set, selection changes of the tree do not act (the branch is being rebuilt).
    virtual void SetUpdating(bool updating) = 0;
    virtual void SetAnalysed(bool analysed) = 0;
};

// The pane registered now; null when there is none.
COutlinePaneOps*& OutlinePane();

class CZukaView;
// Whether the view's document was analysed since its last change and under its type's outline
// settings of now, so that the analysis may be skipped.
bool IsOutlineUpToDate(const CZukaView& view);
