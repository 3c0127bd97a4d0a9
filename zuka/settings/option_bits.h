// The bits of the option words the editor reads: a file type's `option`, `editOption` and `olOption`, and
// the application's `editOptions`, `appOptions` and `viOptions`. One name for each bit, for every area
// that tests it.
#pragma once

#include "platform/base/types.h"

// A file type's option word.
inline constexpr DWORD kTypeOptRuler = 0x1;
inline constexpr DWORD kTypeOptLineNumbers = 0x2;
inline constexpr DWORD kTypeOptAutoIndent = 0x8;            // a new line copies the blanks of its line
inline constexpr DWORD kTypeOptAutoText = 0x10;             // bullets and heading numbers continue
inline constexpr DWORD kTypeOptJumpToEnd = 0x20;
inline constexpr DWORD kTypeOptWrapAtWindow = 0x80;
inline constexpr DWORD kTypeOptHangingIndent = 0x200;
inline constexpr DWORD kTypeOptTabMarks = 0x1000;
inline constexpr DWORD kTypeOptLineEndMarks = 0x2000;
inline constexpr DWORD kTypeOptProject = 0x4000;            // file-list documents
inline constexpr DWORD kTypeOptWordWrap = 0x8000;
inline constexpr DWORD kTypeOptLayout = 0x10000;            // wrapping on (layout mode)
inline constexpr DWORD kTypeOptIndentRows = 0x20000;        // continuation rows take the line's indent
inline constexpr DWORD kTypeOptOverstrike = 0x40000;        // bold and underline by overstriking
inline constexpr DWORD kTypeOptWideSpaceMarks = 0x100000;
inline constexpr DWORD kTypeOptBoundaryRegex = 0x200000;    // the browse-mode separators are patterns
inline constexpr DWORD kTypeOptLogicalNumbers = 0x400000;
inline constexpr DWORD kTypeOptMarkColumn = 0x800000;
inline constexpr DWORD kTypeOptHangBlanks = 0x10000000;     // blanks may hang past the wrap column
inline constexpr DWORD kTypeOptHalfBlanks = 0x20000000;     // a double-width blank is two single blanks
inline constexpr DWORD kTypeOptSoftTabs = 0x80000000;       // Tab types blanks

// A file type's editOption word: the C indentation rules.
inline constexpr DWORD kTypeEditBraceIndent = 0x1;
inline constexpr DWORD kTypeEditHashToStart = 0x2;          // a typed '#' goes to the line start
inline constexpr DWORD kTypeEditControlIndent = 0x4;        // a level after a brace-less control statement
inline constexpr DWORD kTypeEditCaseIndent = 0x8;
inline constexpr DWORD kTypeEditLabelIndent = 0x10;

// A file type's olOption word.
inline constexpr DWORD kTypeOlCollapseOthers = 0x10000000;
inline constexpr DWORD kTypeOlAnalyseOnOpen = 0x20000000;
inline constexpr DWORD kTypeOlSyncCaret = 0x80000000;

// The application's editOptions word.
inline constexpr DWORD kEditOptionNoRuledProtect = 0x4;     // ruled-line protection is off at the start
inline constexpr DWORD kEditOptionShowMatch = 0x10;         // a typed closing bracket flashes its partner
inline constexpr DWORD kEditOptionOverwriteOnlyMoves = 0x100;
inline constexpr DWORD kEditOptionOverwriteByChars = 0x200;
inline constexpr DWORD kEditOptionProtectOnlyOther = 0x800;  // protect only when more than blanks stand before
inline constexpr DWORD kEditOptionReadOnlyNoEdit = 0x2000;
inline constexpr DWORD kEditOptionBackspaceJoins = 0x4000;
inline constexpr DWORD kEditOptionJumpByLogicalLines = 0x40000;
inline constexpr DWORD kEditOptionOneUndoPerInsert = 0x2;   // a vi insert undoes as one step

// The application's appOptions word.
inline constexpr DWORD kAppOptionHalfWidthKana = 0x1;
inline constexpr DWORD kAppOptionKeepDocumentOpen = 0x100;  // a document stays open: an empty one when all close
inline constexpr DWORD kAppOptionCaretBlink = 0x800;
inline constexpr DWORD kAppOptionCloseUnused = 0x40000;     // opening closes the untouched documents
inline constexpr DWORD kAppOptionReopen = 0x800000;         // start-up reopens the last exit's documents
inline constexpr DWORD kAppOptionNoOpenedList = 0x2000000;  // exit does not save the list of documents

// The application's viOptions word.
inline constexpr DWORD kViOptionStartInCommandMode = 0x1 | 0x2;  // both bits: a new document starts in command mode
inline constexpr DWORD kViOptionImeForArgument = 0x4000;
inline constexpr DWORD kViOptionKeepSelection = 0x10000;
inline constexpr DWORD kViOptionSelectChange = 0x20000;
