#include "kestrel/DocumentPicker.h"

#include <system_error>

#include "common/files.h"
#include "common/text.h"
#include "kestrel/Failure.h"
#include "kestrel/Log.h"

namespace kestrel {
namespace {

// The file as the operator finds it: the full path when it can be had, as given otherwise.
std::u16string ShownPath(const std::filesystem::path& file) {
  std::error_code ec;
  const auto full = std::filesystem::absolute(file, ec);
  return common::FromPath(ec ? file : full);
}

std::u16string Quoted(std::u16string_view text) { return u"\"" + std::u16string(text) + u"\""; }

}  // namespace

std::vector<std::u16string> ConvertedLines(std::span<const std::u16string> document_lines) {
  std::vector<std::u16string> lines;
  lines.reserve(document_lines.size());
  long long number = 0;
  for (const auto& line : document_lines) {
    const auto values = common::ReadDocumentLine(line);
    lines.push_back(common::ToU16(++number) + u";" + values.barcode + u";" + values.quantity + u";");
  }
  return lines;
}

DocumentPicker::DocumentPicker(DocumentPickerWindow& window, const DocumentPickerPorts& ports, std::u16string folder)
    : window_(window), ports_(ports), folder_(std::move(folder)) {
  window_.SetEvents(this);
}

DocumentPicker::~DocumentPicker() { window_.SetEvents(nullptr); }

std::filesystem::path DocumentPicker::DocumentsPath() const {
  return common::ToPath(folder_ + common::kDocumentsFileName);
}

std::filesystem::path DocumentPicker::ConvertedPath() const {
  return common::ToPath(folder_ + kConvertedDocumentFileName);
}

// The documents file's failure to read, logged and thrown.
void DocumentPicker::UnreadableDocuments() const {
  const std::u16string path = ShownPath(DocumentsPath());
  if (ports_.log) ports_.log->WriteLog(u"Не удается прочитать файл документов " + path);
  throw Failure(u"Не удается прочитать файл документов " + Quoted(path) + u".");
}

void DocumentPicker::LoadDocumentList() {
  const auto contents = ports_.files->ReadAll(DocumentsPath());
  if (contents.status == ReadStatus::kMissing) return;
  if (contents.status != ReadStatus::kRead) UnreadableDocuments();
  const auto file = common::DocumentsFile::FromBytes(contents.bytes, ports_.decode);
  entries_.clear();
  std::vector<std::u16string> names;
  for (const auto& header : file.Headers()) {
    entries_.push_back({header.line_index, file.Lines()[header.line_index]});
    names.push_back(header.name.substr(0, kMaxShownNameLength));
  }
  window_.SetEntries(names);
  if (entries_.empty()) return;
  window_.Select(0);
  if (entries_.size() == 1)
    ConvertDocument(0);
  else if (!window_.Visible())
    window_.ShowModal();
}

void DocumentPicker::ConvertDocument(std::size_t entry) {
  if (entry >= entries_.size()) return;
  const auto contents = ports_.files->ReadAll(DocumentsPath());
  if (contents.status != ReadStatus::kRead) UnreadableDocuments();
  const auto file = common::DocumentsFile::FromBytes(contents.bytes, ports_.decode);
  const Entry& chosen = entries_[entry];
  const auto& lines = file.Lines();
  // The list and the file must still agree, or another document than the one chosen would go out.
  if (chosen.line_index >= lines.size() || lines[chosen.line_index] != chosen.header)
    throw Failure(u"Файл документов " + Quoted(ShownPath(DocumentsPath())) +
                  u" изменился после того, как был прочитан список. Нажмите \"Получить документы\" и выберите "
                  u"документ снова.");

  std::string bytes;
  for (const auto& line : ConvertedLines(file.LinesAfter(chosen.line_index))) {
    bytes += ports_.encode ? ports_.encode(line) : common::EncodeAnsi(line);
    bytes += "\r\n";
  }
  if (!WriteReplacing(*ports_.files, ConvertedPath(), bytes)) {
    const std::u16string path = ShownPath(ConvertedPath());
    if (ports_.log)
      ports_.log->WriteLog(u"Не удается записать файл " + path + u"; прежний файл оставлен без изменений");
    throw Failure(u"Не удается записать файл " + Quoted(path) + u". Прежний файл оставлен без изменений.");
  }
  if (ShowResultMessage) window_.Message(u"Преобразование файла выполнено.");
}

void DocumentPicker::Button1Click() {
  try {
    LoadDocumentList();
  } catch (...) {
    window_.Error(CurrentExceptionText());
  }
}

void DocumentPicker::Button2Click() {
  const auto selected = window_.Selected();
  if (!selected || *selected >= entries_.size()) return;  // an empty list: nothing to do
  try {
    ConvertDocument(*selected);
  } catch (...) {
    window_.Error(CurrentExceptionText());
    return;
  }
  window_.CloseOk();
}

void ShowDocumentPicker(const DocumentPickerPorts& ports, const std::u16string& folder) {
  const auto window = ports.create_window();
  DocumentPicker picker(*window, ports, folder);
  window->ShowModal();
}

void LoadDocumentList(const DocumentPickerPorts& ports, const std::u16string& folder, bool show_result_message) {
  const auto window = ports.create_window();
  DocumentPicker picker(*window, ports, folder);
  picker.ShowResultMessage = show_result_message;
  picker.LoadDocumentList();
}

}  // namespace kestrel
