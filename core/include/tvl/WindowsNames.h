// How the Windows programs hand a file name to the system's wide calls. Windows only.
#pragma once

#ifdef _WIN32
#include <string>

namespace tvl {

// A UTF-8 (WTF-8) name as the wide calls take it. False for a name that a NUL would cut (it would
// name another file); a name too long for the plain form gets the long-path form.
bool WideName(const std::string& name, std::wstring& wide);

}  // namespace tvl
#endif
