// Owners of the handles the Windows viewer creates: each is released once, by its owner.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <utility>

namespace tvl {

template <typename Handle, BOOL(WINAPI* Release)(Handle)>
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(Handle h) : handle_(h) {}
  ~UniqueHandle() { reset(); }
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  Handle get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  void reset(Handle h = nullptr) {
    if (handle_ != nullptr) Release(handle_);
    handle_ = h;
  }

 private:
  Handle handle_ = nullptr;
};

inline BOOL WINAPI DeleteFont(HFONT font) { return ::DeleteObject(font); }

using UniqueFont = UniqueHandle<HFONT, DeleteFont>;
inline BOOL WINAPI DeleteBitmap(HBITMAP bitmap) { return ::DeleteObject(bitmap); }
using UniqueBitmap = UniqueHandle<HBITMAP, DeleteBitmap>;
inline BOOL WINAPI DeleteRegion(HRGN region) { return ::DeleteObject(region); }
using UniqueRegion = UniqueHandle<HRGN, DeleteRegion>;
using MemoryDC = UniqueHandle<HDC, ::DeleteDC>;

// A window's device context (of the screen for no window), released by its owner on every path.
class WindowDC {
 public:
  explicit WindowDC(HWND window) : window_(window), dc_(::GetDC(window)) {}
  ~WindowDC() {
    if (dc_ != nullptr) ::ReleaseDC(window_, dc_);
  }
  WindowDC(const WindowDC&) = delete;
  WindowDC& operator=(const WindowDC&) = delete;
  HDC get() const { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};

// An object selected into a device context; what was selected before is put back by the owner.
class Selection {
 public:
  Selection(HDC dc, HGDIOBJ object) : dc_(dc), old_(dc != nullptr ? ::SelectObject(dc, object) : nullptr) {}
  ~Selection() {
    if (old_ != nullptr) ::SelectObject(dc_, old_);  // null: nothing was selected
  }
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// A device context's text alignment for as long as its owner lives; the alignment before is put
// back by the owner, on every path.
class TextAlignment {
 public:
  TextAlignment(HDC dc, UINT align) : dc_(dc), old_(::SetTextAlign(dc, align)) {}
  ~TextAlignment() {
    if (old_ != GDI_ERROR) ::SetTextAlign(dc_, old_);
  }
  TextAlignment(const TextAlignment&) = delete;
  TextAlignment& operator=(const TextAlignment&) = delete;

 private:
  HDC dc_;
  UINT old_;
};

}  // namespace tvl
