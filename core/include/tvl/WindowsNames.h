// How the Windows programs hand text and file names to the system's wide calls, and know a file
// by its handle. Windows only.
#pragma once

#ifdef _WIN32
#include <string>
#include <string_view>

#include "tvl/System.h"

namespace tvl {

// Text between UTF-8 and the wide calls' UTF-16. Names and arguments cross as WTF-8, so that a
// name with a lone surrogate, which Windows allows, comes back as it was.
std::wstring Widen(std::string_view wtf8);
std::string Narrow(std::wstring_view wide);

// A UTF-8 (WTF-8) name as the wide calls take it. False for a name that a NUL would cut (it would
// name another file); a name too long for the plain form gets the long-path form.
bool WideName(const std::string& name, std::wstring& wide);

// The identity of the file behind an open handle (a HANDLE): a file on a disk has one, a folder, a
// pipe or a console none.
std::optional<FileIdentity> HandleIdentity(void* handle);

// UTF-16 text as the wide calls take it and give it (a wchar_t is a UTF-16 unit on Windows).
inline const wchar_t* Wide(std::u16string_view text) { return reinterpret_cast<const wchar_t*>(text.data()); }
inline std::u16string Utf16(std::wstring_view text) { return {text.begin(), text.end()}; }

}  // namespace tvl
#endif
