#pragma once
// The progress window TForm1 that lives from load to unload of the component, and the discovery
// of the component's folders.
#include <windows.h>

#include <string>

namespace terminals {

class TForm1 {
 public:
  explicit TForm1(HINSTANCE module);
  ~TForm1();
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  HWND Handle() const { return handle_; }
  HWND AdvProgressBar1() const { return bar_; }
  HWND Memo1() const { return memo_; }
  void Show();  // not modal, centred
  void Hide();
  void SetProgress(int percentage);

 private:
  static LRESULT CALLBACK WindowProc(HWND, UINT, WPARAM, LPARAM);
  void Timer1Timer();

  HINSTANCE module_;
  HBRUSH background_ = nullptr;
  HWND handle_ = nullptr;
  HWND bar_ = nullptr;
  HWND memo_ = nullptr;
};

// The one progress window, made on first use on the calling thread (the host's thread), never
// while the system loads the library; null only when the window cannot be made.
TForm1* Form1();
// Destroys the window when it exists and the calling thread is the one that made it; true when
// no window is left. Called when the library may be unloaded.
bool DestroyForm1();
// Last resort while the library unloads with the window still there: the window stops calling
// into the library at once and is closed by its own thread's message loop.
void DetachForm1();

// This library's module.
HMODULE ComponentModule();

// The module's full path in its long form, cut at its first NUL; empty when the system cannot
// give it whole.
std::u16string LongModulePath(HMODULE module);
// Fixes ComponentFolder, HostFolder, TempFolder, the user's number format and the ANSI codec.
void DetermineFolders(HMODULE module);

}  // namespace terminals
