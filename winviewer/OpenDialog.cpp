#include "OpenDialog.h"

#include <commdlg.h>

#include <vector>

namespace tvl {

void TOpenDialog::SetFilter(const std::wstring& pairs) {
  filter_ = pairs;
  for (wchar_t& c : filter_) {
    if (c == L'|') c = L'\0';
  }
  filter_.push_back(L'\0');  // with the string's own NUL: the list ends in two
}

void TOpenDialog::SetDefaultExt(const std::wstring& ext) {
  defaultExt_ = !ext.empty() && ext.front() == L'.' ? ext.substr(1) : ext;
}

bool TOpenDialog::Execute(HWND owner) {
  std::vector<wchar_t> name(32768, L'\0');  // room for a long path
  fileName_.copy(name.data(), name.size() - 1);
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter_.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = name.data();
  ofn.nMaxFile = static_cast<DWORD>(name.size());
  ofn.lpstrDefExt = defaultExt_.empty() ? nullptr : defaultExt_.c_str();
  // The platform's defaults: the read-only box hidden, the dialog resizable. Neither the file nor
  // its folder has to exist, and one file is chosen.
  ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING;
  if (!::GetOpenFileNameW(&ofn)) return false;
  fileName_ = name.data();
  return true;
}

}  // namespace tvl
