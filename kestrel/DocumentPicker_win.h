#pragma once
// TFMListData, the document picker's window: the list docsLB and its two buttons.
#include <windows.h>

#include "common/win32/window_form.h"
#include "kestrel/DocumentPicker.h"

namespace kestrel {

class TFMListData final : public DocumentPickerWindow {
 public:
  // Created hidden and centred, owned by `owner`.
  explicit TFMListData(HWND owner);

  void SetEvents(DocumentPickerEvents* events) override { events_ = events; }
  void SetEntries(const std::vector<std::u16string>& names) override;
  void Select(std::size_t index) override;
  std::optional<std::size_t> Selected() const override;
  bool Visible() const override { return form_.Visible(); }
  void ShowModal() override { form_.ShowModal(); }
  void CloseOk() override { form_.EndModal(IDOK); }
  void Message(const std::u16string& text) override;
  void Error(const std::u16string& text) override;

  HWND hwnd() const { return form_.hwnd(); }

 private:
  // Boxes over the picker while it is on screen; over its owner otherwise.
  HWND BoxOwner() const;

  common::win32::Form form_;
  DocumentPickerEvents* events_ = nullptr;
};

// The picker's ports for Kestrel.exe: the system's ANSI code page, windows owned by `owner`.
DocumentPickerPorts WindowsDocumentPickerPorts(HWND owner);

}  // namespace kestrel
