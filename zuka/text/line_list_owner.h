// What a line list reads of the document that owns it. The document implements this; a list without
// an owner writes CR LF line ends, keeps no generation and sees no file type.
#pragma once

#include <cstdint>

class CTextTypeRules;

class CLineListOwner {
public:
    // The document's line-end code (0 CR LF, 1 LF, 2 CR CR LF, 3 CR, 255 not known yet): every line
    // end that an insertion writes is this one.
    virtual std::uint8_t GetNewlineCode() const = 0;
    // Adds 1 to the document's edit generation counter; views lay out again when it moved.
    virtual void BumpEditGeneration() = 0;
    // The rules of the document's file type, or null for none (no comments, tab stop 8).
    virtual const CTextTypeRules* GetTypeRules() const = 0;

protected:
    ~CLineListOwner() = default;
};
