#include "kestrel/DocumentPicker_win.h"

#include "common/win32/codepage.h"
#include "common/win32/window_messagebox.h"
#include "common/win32/window_text.h"
#include "kestrel/Ui_win.h"

namespace kestrel {

using common::win32::BoxKind;
using common::win32::ControlKind;
using common::win32::ShowMessageBox;
using common::win32::ToWide;

namespace {
constexpr int kMinItemHeight = 12;
}

TFMListData::TFMListData(HWND owner)
    : form_({.class_name = L"TFMListData",
             .caption = L"Выбор документа",
             .client_width = 305,
             .client_height = 204,
             .frame = common::win32::FormFrame::FixedDialog,
             .owner = owner}) {
  form_.Add({ControlKind::ListBox, L"docsLB", L"", {0, 0, 305, 169}});
  form_.SetFont(L"docsLB", L"Terminal", 16, OEM_CHARSET);
  // Items 12 pixels high at the least; a line of the 16-pixel type needs more and gets it, or
  // every name would lose its lower part.
  if (form_.ListItemHeight(L"docsLB") < kMinItemHeight) form_.SetListItemHeight(L"docsLB", kMinItemHeight);
  form_.Add({ControlKind::Button, L"Button1", L"Получить документы", {8, 174, 145, 25}});
  form_.Add({ControlKind::Button, L"Button2", L"Преобразовать", {192, 174, 105, 25}});
  form_.OnClick(L"Button1", [this] {
    if (events_) events_->Button1Click();
  });
  form_.OnClick(L"Button2", [this] {
    if (events_) events_->Button2Click();
  });
}

void TFMListData::SetEntries(const std::vector<std::u16string>& names) {
  std::vector<std::wstring> items;
  items.reserve(names.size());
  for (const auto& name : names) items.push_back(ToWide(name));
  form_.SetListItems(L"docsLB", items);
}

void TFMListData::Select(std::size_t index) { form_.SetListSelection(L"docsLB", static_cast<int>(index)); }

std::optional<std::size_t> TFMListData::Selected() const {
  const int index = form_.ListSelection(L"docsLB");
  if (index < 0) return std::nullopt;
  return static_cast<std::size_t>(index);
}

HWND TFMListData::BoxOwner() const { return form_.Visible() ? form_.hwnd() : GetWindow(form_.hwnd(), GW_OWNER); }

void TFMListData::Message(const std::u16string& text) {
  ShowMessageBox(BoxOwner(), kProgramTitle, ToWide(text), BoxKind::Information);
}

void TFMListData::Error(const std::u16string& text) {
  ShowMessageBox(BoxOwner(), kProgramTitle, ToWide(text), BoxKind::Error);
}

DocumentPickerPorts WindowsDocumentPickerPorts(HWND owner) {
  DocumentPickerPorts ports;
  ports.decode = common::win32::DecodeAnsiCodePage;
  ports.encode = common::win32::EncodeAnsiCodePage;
  ports.create_window = [owner] { return std::make_unique<TFMListData>(owner); };
  return ports;
}

}  // namespace kestrel
