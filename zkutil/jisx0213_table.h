// The data of the JIS X 0213 reading, written by scripts/gen-jisx0213.py into jisx0213_table.cpp.
// Internal to zkutil: callers read JIS text with trans_JIS_SJIS.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zk::jisx0213 {

struct CellCode {
    std::uint32_t cell;  // plane << 16 | row << 8 | cell, row and cell 0x21-0x7E
    std::uint16_t code;  // its code-page-932 code
};

extern const CellCode kCells[];
extern const std::size_t kCellCount;

}  // namespace zk::jisx0213
