// Small helpers several files of the view share and nobody outside it uses: the option words of the
// application record (zero while tests run without one), byte classes and message texts.
#pragma once

#include "platform/base/types.h"
#include "zuka/document/doc.h"
#include "zuka/settings/app_options.h"
#include "zuka/view/child_frame.h"

class CZukaView;

namespace view_internal {

inline CAppOptions* Options() { return ZukaApp().options; }
inline DWORD AppOptions() { return Options() ? Options()->appOptions : 0; }
inline DWORD EditOptions() { return Options() ? Options()->editOptions : 0; }
inline DWORD ViOptions() { return Options() ? Options()->viOptions : 0; }
inline bool HScrollBarOn() { return (AppOptions() & kAppOptionHScrollBar) != 0; }

// The widest left column a horizontal scroll may reach.
int WidestLeftColumn(const CZukaView& view);

inline constexpr bool IsBlank(unsigned char c) { return c == ' ' || c == '\t'; }
inline constexpr bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
inline constexpr bool IsWordByte(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

inline constexpr const char* kSearchPrompt = "\x83\x54\x81\x5b\x83\x60\x95\xb6\x8e\x9a\x97\xf1\x81\x46";  // サーチ文字列：
// OpenClipboard に失敗しました。
inline constexpr const char* kOpenFailed = "OpenClipboard \x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42";
// クリップボードの内容を消去できません
inline constexpr const char* kEmptyFailed =
    "\x83\x4e\x83\x8a\x83\x62\x83\x76\x83\x7b\x81\x5b\x83\x68\x82\xcc\x93\xe0\x97\x65\x82\xf0\x8f\xc1\x8b\x8e"
    "\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1";
// クリップボードにデータをセット出来ませんでした。
inline constexpr const char* kSetFailed =
    "\x83\x4e\x83\x8a\x83\x62\x83\x76\x83\x7b\x81\x5b\x83\x68\x82\xc9\x83\x66\x81\x5b\x83\x5e\x82\xf0\x83\x5a"
    "\x83\x62\x83\x67\x8f\x6f\x97\x88\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42";

}  // namespace view_internal
