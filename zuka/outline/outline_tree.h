// A plain tree behind COutlineTreeOps: the branch building without a tree control, and the indented
// text form that shows a branch in one string.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "zuka/outline/outline_analysis.h"

class COutlineMemoryTree : public COutlineTreeOps {
public:
    struct Node {
        std::string text;
        int image = 0;
        int selectedImage = 0;
        std::uint32_t data = 0;
        bool expanded = false;
        Node* parent = nullptr;
        std::size_t index = 0;  // among the parent's children
        std::vector<std::unique_ptr<Node>> children;
    };

    COutlineMemoryTree();
    OutlineNode Root() const { return Handle(m_root.get()); }
    static Node* NodeOf(OutlineNode node) { return reinterpret_cast<Node*>(node); }
    static OutlineNode Handle(const Node* node) { return reinterpret_cast<OutlineNode>(node); }

    OutlineNode GetFirstChild(OutlineNode node) const override;
    OutlineNode GetNextSibling(OutlineNode node) const override;
    std::string GetText(OutlineNode node) const override;
    void SetText(OutlineNode node, std::string_view text) override;
    void SetData(OutlineNode node, std::uint32_t data) override;
    OutlineNode InsertChild(OutlineNode parent, std::string_view text, int image, int selectedImage,
                            std::uint32_t data) override;
    void DeleteChildren(OutlineNode node) override;
    void Expand(OutlineNode node) override;

    // The branch below node, one line per node, indented by two blanks a level: "text\n".
    std::string Format(OutlineNode node, bool withLines = false) const;

private:
    std::unique_ptr<Node> m_root;
};
