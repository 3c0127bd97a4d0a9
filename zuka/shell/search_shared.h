// What the search front end shares with vi's ex commands (the substitute and the operators' searches):
// the flags of the last search, the find options, the replacement-text expansion and the messages. They
// lie below both, so that each builds without the other. User-interface thread only.
#pragma once

#include <ctime>
#include <string>

#include "platform/base/types.h"

class CZkFind;
class CZukaView;

// ---- Flags of the last search (search_shared.cpp) ----
// The last search passed the end or the beginning of the document (the vi operators read it).
extern bool g_searchWrapped;
// The pattern of the last search, selection test or substitution did not compile: cleared when each
// of them starts, set when its pattern fails; callers read it right after the call to tell a bad
// pattern (already reported) from no match.
extern bool g_bPatternError;

// ---- Find options (findOptions) ----
inline constexpr DWORD kFindOptionShareHistory = 0x2;
inline constexpr DWORD kFindOptionFuzzy = 0x8;
inline constexpr DWORD kFindOptionIgnoreCase = 0x10;
inline constexpr DWORD kFindOptionFoldWidth = 0x20;
inline constexpr DWORD kFindOptionRegex = 0x40;
inline constexpr DWORD kFindOptionVerboseSubst = 0x200;
inline constexpr DWORD kFindOptionReplaceEscapes = 0x400;
inline constexpr DWORD kFindOptionWholeWord = 0x4000;
inline constexpr DWORD kFindOptionViGroups = 0x8000;
inline constexpr DWORD kFindOptionLowerCaseRule = 0x20000;
// Replacement text: & the match, \1-\9 the finder's groups, \n \r \t \b \f, \D \T the date and time
// in the user's formats, \F the title, \P the path, a backslash before anything else that character,
// a backslash at the very end a backslash. Returns the number of \n met.
int ExpandReplacement(std::string* out, const char* replacement, const char* matched, CZukaView* view,
                      CZkFind* finder);

// strftime over a format the user typed: an unknown or incomplete code is copied as it stands, the
// output is never cut (it grows as needed), and nothing in the format can make it fail.
std::string FormatTimeSafely(const std::string& format, const std::tm& when);

// The messages the search front end shows.
inline constexpr const char* kMsgBadPattern =
    "\x8c\x9f\x8d\xf5\x95\xb6\x8e\x9a\x97\xf1\x82\xaa\x95\x73\x90\xb3\x82\xc5\x82\xb7\x81\x42";  // 検索文字列が不正です。
inline constexpr const char* kMsgWrapped =
    "\x95\xb6\x8f\x91\x82\xcc\x8d\xc5\x8c\xe3\x81\x45\x8d\xc5\x8f\x89\x82\xc9\x93\x9e\x92\x42\x82\xb5\x82\xdc"
    "\x82\xb5\x82\xbd\x81\x42";  // 文書の最後・最初に到達しました。
inline constexpr const char* kMsgAskWrapForward =
    "\x83\x68\x83\x4c\x83\x85\x83\x81\x83\x93\x83\x67\x82\xcc\x8d\xc5\x8c\xe3\x82\xc9\x92\x42\x82\xb5\x82\xdc"
    "\x82\xb5\x82\xbd\x81\x42\n\x8d\xc5\x8f\x89\x82\xa9\x82\xe7\x8c\x9f\x8d\xf5\x82\xb5\x82\xdc\x82\xb7\x82\xa9"
    "\x81\x48";  // ドキュメントの最後に達しました。\n最初から検索しますか？
inline constexpr const char* kMsgAskWrapBackward =
    "\x83\x68\x83\x4c\x83\x85\x83\x81\x83\x93\x83\x67\x82\xcc\x8d\xc5\x8f\x89\x82\xc9\x92\x42\x82\xb5\x82\xdc"
    "\x82\xb5\x82\xbd\x81\x42\n\x8d\xc5\x8c\xe3\x82\xa9\x82\xe7\x8c\x9f\x8d\xf5\x82\xb5\x82\xdc\x82\xb7\x82\xa9"
    "\x81\x48";  // ドキュメントの最初に達しました。\n最後から検索しますか？
inline constexpr const char* kMsgNotFoundStatus =
    "\x95\xb6\x8e\x9a\x97\xf1\x82\xcd\x94\xad\x8c\xa9\x82\xb3\x82\xea\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5"
    "\x82\xbd\x81\x42";  // 文字列は発見されませんでした。
inline constexpr const char* kMsgNotFoundFormat =
    "'%s' \x82\xcd\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42";  // '%s' は見つかりません。
inline constexpr const char* kMsgNoEdit =
    "\x82\xb1\x82\xcc\x83\x68\x83\x4c\x83\x85\x83\x81\x83\x93\x83\x67\x82\xcd\x95\xd2\x8f\x57\x8b\xd6\x8e\x7e"
    "\x82\xc5\x82\xb7\x81\x42";  // このドキュメントは編集禁止です。
inline constexpr const char* kMsgReplacedFormat =
    "%d \x89\xd3\x8f\x8a\x82\xf0\x92\x75\x8a\xb7\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42 (%5.2f sec.)";  // %d 箇所を置換しました。 (%5.2f sec.)
