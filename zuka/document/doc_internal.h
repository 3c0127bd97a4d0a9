// What several files of the document share and nobody outside it uses: message texts and their
// filling in.
#pragma once

#include <cstddef>
#include <string>

// "'%s'をオープンできませんでした。"
inline constexpr const char* kCannotOpen =
    "'%s'\x82\xf0\x83\x49\x81\x5b\x83\x76\x83\x93\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd"
    "\x81\x42";
inline constexpr const char* kChangedOnDisk =
    "'%s' \x82\xcd\x91\xbc\x82\xcc\x83\x41\x83v\x83\x8a\x83P\x81[\x83V\x83\x87\x83\x93\x82\xc9\x82\xe6\x82\xe8\n"
    "\x95\xcf\x8dX\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81\x42\n"
    /* '%s' は他のアプリケーションにより\n変更されています。\n */;
inline constexpr const char* kSaveAsTitle = "\x96\xbc\x91O\x82\xf0\x95t\x82\xaf\x82\xc4\x95\xdb\x91\xb6" /* 名前を付けて保存 */;

// The message with the path in place of its "%s" (a path may hold '%' itself).
inline std::string WithPath(const char* format, const std::string& path)
{
    std::string text(format);
    const std::size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, path);
    return text;
}
