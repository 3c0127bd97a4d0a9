// The words of reserved-word sets by prefix, and the context menu the view falls back on.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/commands/menu.h"

class CResWordSet;

// Appends to `words`, in the set's order, every word of the set that begins with the prefix (byte for
// byte, with case); every word for an empty prefix; nothing for a null set.
void CollectResWords(const CResWordSet* set, const std::string& prefix, std::vector<std::string>& words);

// The view's context menu: menu definition 2 as the user's menu definitions (or the built-in ones)
// give it; false, with `items` empty, when that definition gives no menu.
bool BuildDefinedContextMenu(std::vector<MenuItemEntry>& items);
// The fallback context menu of the resources (its first pop-up's items).
const std::vector<MenuItemEntry>& FallbackContextMenu();
