// UTF-8 and UTF-16, where text crosses into the Windows API and back.
#pragma once

#include <string>
#include <string_view>

namespace tvl {

// Ill-formed sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);
// An unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

// WTF-8: UTF-8 that also carries unpaired surrogates (each as the three bytes UTF-8 would give
// it), so that every UTF-16 string, a Windows file name with a lone surrogate among them, comes
// back unchanged. Well-formed UTF-16 gives plain UTF-8.
std::string Utf16ToWtf8(std::u16string_view utf16);
// The reverse: as Utf8ToUtf16, but a surrogate's three bytes become that surrogate.
std::u16string Wtf8ToUtf16(std::string_view wtf8);

}  // namespace tvl
