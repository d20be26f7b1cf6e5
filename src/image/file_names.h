#pragma once
// Texts that become file names. A chunk's name or a device's path comes from outside (a header, the user) and
// may hold anything; a file name made of it must stay one name in one folder on every system the programs run
// on.
#include <string>
#include <string_view>

namespace torvel {

// text with every byte unfit for a file name made '_': only ASCII letters, digits, '-', '.' and '_' stay, so
// '/', '\\', ':', control characters, the characters Windows reserves, blanks and bytes of other scripts do
// not. The result is never a path of more than one part.
std::string FitForFileName(std::string_view text);

// True when name names a file directly inside a folder: not empty, not "." or "..", and without '/', '\\',
// ':' (a Windows drive or stream), control characters or the characters Windows reserves ("<>\"|?*").
bool PlainFileName(std::string_view name);

}  // namespace torvel
