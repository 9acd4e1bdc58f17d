#pragma once
// The document picker TFMListData: lists the documents of out.tsd and converts the chosen one
// into out2.tsd ("barcode;quantity;" lines numbered from 1). Both files lie in the folder it is
// given, the run's ProgramFolder, where the fetch puts out.tsd.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/documents.h"
#include "kestrel/Files.h"
#include "kestrel/Log.h"

namespace kestrel {

inline constexpr char16_t kConvertedDocumentFileName[] = u"out2.tsd";
// Longer names are cut in the list only; the document is still found by its place.
inline constexpr std::size_t kMaxShownNameLength = 1000;

// What the picker's buttons run; the window calls them.
class DocumentPickerEvents {
 public:
  virtual ~DocumentPickerEvents() = default;
  virtual void Button1Click() = 0;  // "Получить документы"
  virtual void Button2Click() = 0;  // "Преобразовать"
};

// The window TFMListData with its list docsLB, as the picker's rules see it.
class DocumentPickerWindow {
 public:
  virtual ~DocumentPickerWindow() = default;
  virtual void SetEvents(DocumentPickerEvents* events) = 0;  // nullptr: the buttons do nothing
  virtual void SetEntries(const std::vector<std::u16string>& names) = 0;  // replaces the list
  virtual void Select(std::size_t index) = 0;
  virtual std::optional<std::size_t> Selected() const = 0;
  virtual bool Visible() const = 0;
  virtual void ShowModal() = 0;  // returns when the window is closed
  virtual void CloseOk() = 0;    // ends the modal showing with the result OK
  virtual void Message(const std::u16string& text) = 0;  // an information box with OK, over the picker
  virtual void Error(const std::u16string& text) = 0;    // an error box with OK, over the picker
};

// The ANSI code page of the documents files and how the picker window is made.
struct DocumentPickerPorts {
  common::DocumentsDecoder decode = common::DecodeWindows1251Text;
  std::string (*encode)(std::u16string_view text) = nullptr;  // nullptr: Windows-1251
  std::function<std::unique_ptr<DocumentPickerWindow>()> create_window;
  // The run's exelog.txt and local files; the program hands them over with each operation.
  Log* log = nullptr;
  Files* files = nullptr;
};

class DocumentPicker final : public DocumentPickerEvents {
 public:
  // `folder` ends with its separator; empty, as ProgramFolder is in manual mode, means bare names.
  DocumentPicker(DocumentPickerWindow& window, const DocumentPickerPorts& ports, std::u16string folder);
  ~DocumentPicker() override;
  DocumentPicker(const DocumentPicker&) = delete;
  DocumentPicker& operator=(const DocumentPicker&) = delete;

  // Fills the list from out.tsd and selects the first entry; one document is converted at once,
  // several are offered in the window, shown modally unless it is on screen already. Without
  // out.tsd nothing changes. Throws Failure when out.tsd cannot be read or the conversion fails.
  void LoadDocumentList();

  // Writes out2.tsd from the document of list entry `entry`: the "?" lines that follow its header.
  // out2.tsd is replaced whole or not at all. Throws Failure when out.tsd cannot be read, has
  // changed since it was listed, or out2.tsd cannot be written.
  void ConvertDocument(std::size_t entry);

  void Button1Click() override;
  void Button2Click() override;

  bool ShowResultMessage = true;  // "Преобразование файла выполнено." after a conversion

 private:
  struct Entry {
    std::size_t line_index;
    std::u16string header;  // the whole header line, to see that the file still holds it
  };

  std::filesystem::path DocumentsPath() const;
  std::filesystem::path ConvertedPath() const;
  [[noreturn]] void UnreadableDocuments() const;

  DocumentPickerWindow& window_;
  DocumentPickerPorts ports_;
  std::u16string folder_;
  std::vector<Entry> entries_;
};

// The out2.tsd lines of a document: running number from 1, field 6, field 5, each ended by ";".
std::vector<std::u16string> ConvertedLines(std::span<const std::u16string> document_lines);

// Button7: a picker with an empty list, shown modally; freed when it closes.
void ShowDocumentPicker(const DocumentPickerPorts& ports, const std::u16string& folder);

// The automated fetch: a hidden picker runs "Получить документы" once and is freed, also when
// that fails (the failure then reaches the caller).
void LoadDocumentList(const DocumentPickerPorts& ports, const std::u16string& folder, bool show_result_message);

}  // namespace kestrel
