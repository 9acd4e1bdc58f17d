#pragma once
// The document list window TFViewDocuments ("Документы"): the operator chooses one document of
// the fetched documents file; what each action does is DocumentListInput's rule.
#include <windows.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/win32/window_names.h"
#include "terminals/exchange/DocumentListInput.h"

namespace terminals {

class TFViewDocuments {
 public:
  // Created hidden, centred on the screen, with the entries in ListBox1.
  explicit TFViewDocuments(const std::vector<std::u16string>& entries);
  ~TFViewDocuments();
  TFViewDocuments(const TFViewDocuments&) = delete;
  TFViewDocuments& operator=(const TFViewDocuments&) = delete;

  HWND Handle() const { return handle_; }
  // Shows the window modally: the other windows of the thread are disabled until it closes.
  // The index of the chosen entry, or nothing.
  std::optional<std::size_t> ShowModal();

 private:
  static LRESULT CALLBACK WindowProc(HWND, UINT, WPARAM, LPARAM);
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
  void FormCreate() {}
  void ListBox1DblClick();
  void Act(DocumentListAction action);
  std::optional<std::size_t> Selected() const;

  HINSTANCE module_ = nullptr;
  HFONT font_ = nullptr;
  HWND handle_ = nullptr;
  HWND list_ = nullptr;
  std::unique_ptr<common::win32::GlobalAtom> list_name_;
  bool closed_ = false;
  std::optional<std::size_t> chosen_;
};

}  // namespace terminals
