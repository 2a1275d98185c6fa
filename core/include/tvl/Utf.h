// UTF-8 and UTF-16, where text crosses into the Windows API and back.
#pragma once

#include <string>
#include <string_view>

namespace tvl {

// Ill-formed sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);
// An unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

}  // namespace tvl
