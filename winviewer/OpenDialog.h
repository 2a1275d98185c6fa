// The file-open dialog: the system's own, with the settings of a dialog component. It keeps the
// accepted name for the next time it is shown.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

namespace tvl {

class TOpenDialog {
 public:
  // A filter of "description|pattern" pairs, as "Tarvok Install Protokolle (*.TVL)|*.TVL".
  void SetFilter(const std::wstring& pairs);
  // The default extension, with or without its leading dot, for a typed name that has none.
  void SetDefaultExt(const std::wstring& ext);

  // Shows the dialog modally over owner, with FileName in the name box. True when the user
  // accepted a name, which FileName() then holds as a full path; false when the user cancelled.
  bool Execute(HWND owner);

  const std::wstring& FileName() const { return fileName_; }

 private:
  std::wstring filter_;  // pairs separated by NUL, ending in two NULs
  std::wstring defaultExt_;
  std::wstring fileName_;
};

}  // namespace tvl
