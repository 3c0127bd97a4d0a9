// The command numbers the view, its frame and its splitter handle.
#pragma once

#include "platform/base/types.h"

inline constexpr UINT kIdFileNew = 57600;
inline constexpr UINT kIdNextPane = 33072;      // 次のペイン
inline constexpr UINT kIdPrevPane = 33073;      // 前のペイン
inline constexpr UINT kIdSplitPane = 33075;     // 上下に分割
inline constexpr UINT kIdGrowPane = 33077;      // ペインサイズを上下に拡大
inline constexpr UINT kIdShrinkPane = 33078;    // ペインサイズを上下に縮小
inline constexpr UINT kIdCloseOutline = 33137;  // ｱｳﾄﾗｲﾝﾋﾞｭｰをｸﾛｰｽﾞ
inline constexpr UINT WM_HELP = 0x0053;
