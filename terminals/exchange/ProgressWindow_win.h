#pragma once
// The progress window TForm1 that lives from load to unload of the component.
#include <windows.h>

#include <memory>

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

// The component's one progress window, made on first use on the calling thread (the host's
// thread), never while the system loads the library.
class ProgressWindowSlot {
 public:
  // Null only when the window cannot be made.
  TForm1* Get();
  // Destroys the window when it exists and the calling thread is the one that made it; true when
  // no window is left. Called when the library may be unloaded.
  bool Destroy();
  // Last resort while the library unloads with the window still there: the window stops calling
  // into the library at once and is closed by its own thread's message loop.
  void Detach();

 private:
  std::unique_ptr<TForm1> form_;
  DWORD thread_ = 0;  // the thread that made it and whose messages it gets
};

}  // namespace terminals
