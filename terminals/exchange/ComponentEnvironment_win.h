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

// The one progress window; null before load and after unload.
TForm1* Form1();
void CreateForm1(HINSTANCE module);
void DestroyForm1();

// The module's full path in its long form, cut at its first NUL.
std::u16string LongModulePath(HMODULE module);
// Fixes ComponentFolder, HostFolder, TempFolder, the user's number format and the ANSI codec.
void DetermineFolders(HMODULE module);

}  // namespace terminals
