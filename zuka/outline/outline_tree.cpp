// The plain tree behind COutlineTreeOps (outline_tree.h): its nodes, and the indented text that shows a
// branch in one string.
#include "zuka/outline/outline_tree.h"

// Keeps a tree of heap nodes below one root and hands out each node's address as its handle, with
// 0 for no node. Parents own their children through unique_ptr, so a handle stays good while
// siblings are added and dies with its node. Each child records its parent and position, so
// stepping to the next sibling needs no search.
COutlineMemoryTree::COutlineMemoryTree() : m_root(std::make_unique<Node>()) {}

OutlineNode COutlineMemoryTree::GetFirstChild(OutlineNode node) const {
    const Node* n = NodeOf(node);
    return n && !n->children.empty() ? Handle(n->children.front().get()) : 0;
}

OutlineNode COutlineMemoryTree::GetNextSibling(OutlineNode node) const {
    const Node* n = NodeOf(node);
    if (!n || !n->parent) return 0;
    const auto& siblings = n->parent->children;
    return n->index + 1 < siblings.size() ? Handle(siblings[n->index + 1].get()) : 0;
}

std::string COutlineMemoryTree::GetText(OutlineNode node) const { return node ? NodeOf(node)->text : std::string(); }

void COutlineMemoryTree::SetText(OutlineNode node, std::string_view text) {
    if (node) NodeOf(node)->text = text;
}

void COutlineMemoryTree::SetData(OutlineNode node, std::uint32_t data) {
    if (node) NodeOf(node)->data = data;
}

OutlineNode COutlineMemoryTree::InsertChild(OutlineNode parent, std::string_view text, int image, int selectedImage,
                                            std::uint32_t data) {
    Node* p = parent ? NodeOf(parent) : m_root.get();
    auto child = std::make_unique<Node>();
    child->text = text;
    child->image = image;
    child->selectedImage = selectedImage;
    child->data = data;
    child->parent = p;
    // Taken before the push, so the first child gets 0. It stays right because children are only
    // appended or cleared all together.
    child->index = p->children.size();
    p->children.push_back(std::move(child));
    return Handle(p->children.back().get());
}

void COutlineMemoryTree::DeleteChildren(OutlineNode node) {
    // Destroys the whole subtree, so handles to any descendant must not be used afterwards.
    if (node) NodeOf(node)->children.clear();
}

void COutlineMemoryTree::Expand(OutlineNode node) {
    if (node) NodeOf(node)->expanded = true;
}

std::string COutlineMemoryTree::Format(OutlineNode node, bool withLines) const {
    std::string out;
    struct Step {
        const Node* node;
        int depth;
    };
    std::vector<Step> pending;
    const Node* start = NodeOf(node);
    // Pushed in reverse so the first child is popped first. With A (child A1) and B, A is popped,
    // A1 goes on top of B, and the output runs A, A1, B.
    for (auto it = start->children.rbegin(); it != start->children.rend(); ++it) pending.push_back({it->get(), 0});
    while (!pending.empty()) {
        const Step step = pending.back();
        pending.pop_back();
        out.append(static_cast<std::size_t>(step.depth) * 2, ' ');
        out += step.node->text;
        if (withLines) out += " @" + std::to_string(step.node->data);
        out += '\n';
        for (auto it = step.node->children.rbegin(); it != step.node->children.rend(); ++it)
            pending.push_back({it->get(), step.depth + 1});
    }
    return out;
}
