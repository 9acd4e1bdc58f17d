#include "terminals/exchange/DocumentChoice.h"

#include <optional>

#include "common/documents.h"
#include "common/text.h"
#include "terminals/exchange/Error.h"

namespace terminals {
namespace {

std::u16string Number(std::size_t n) { return common::ToU16(static_cast<long long>(n)); }

// The documents file, or the log line that says why there is none.
struct LoadedFile {
  common::DocumentsFile file;
  std::optional<std::u16string> failure;
  bool unreadable = false;  // there, but not read: no empty report may stand for it
};

LoadedFile Load(Environment& env, const std::u16string& path) {
  const FileRead read = env.files().Read(path);
  switch (read.problem) {
    case FileProblem::None: break;
    case FileProblem::Missing:
      return {{}, u"FileNotFound ошибка при загрузке " + path + u" с сообщением : Файл не найден."};
    case FileProblem::Unopenable:
    case FileProblem::Unreadable:
      return {{}, u"FileReadError ошибка при загрузке " + path + u" с сообщением : Файл не удалось прочитать.", true};
  }
  return {common::DocumentsFile::FromBytes(read.bytes, env.Load().codec.decode), std::nullopt};
}

}  // namespace

void ChooseDocumentLines(Environment& env) {
  ComponentState& state = env.State();
  const auto log = [&env](std::u16string_view line) { env.WriteDriverLog(line); };
  log(u"view := TFViewDocuments.Create(Application);");
  log(u" memo2 := TStringList.Create;");
  const std::u16string path = env.Exchange().File(common::kDocumentsFileName);
  const LoadedFile loaded = Load(env, path);
  if (loaded.failure) log(*loaded.failure);
  const std::vector<std::u16string>& memo2 = loaded.file.Lines();

  for (std::size_t i = 0; i < memo2.size(); ++i) log(u"memo2.Strings[" + Number(i) + u"]" + memo2[i]);
  // Every line that is no document line is an entry, with its line index attached.
  const std::vector<std::size_t> entries = loaded.file.NonDocumentLineIndexes();
  log(u"Количество документов = " + Number(entries.size()));

  // The line index of the chosen entry; none when nothing was chosen.
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t chosen = kNone;
  if (!entries.empty()) {
    log(u"Открытие формы");
    std::vector<std::u16string> texts;
    texts.reserve(entries.size());
    for (const std::size_t line : entries) texts.push_back(memo2[line]);
    const std::optional<std::size_t> answer = env.dialogs().ChooseDocument(texts);
    if (answer.has_value() && *answer < entries.size()) chosen = entries[*answer];
  }
  log(u"memo2.Count = " + Number(memo2.size()));
  log(u"ListBox1.Items.Count =" + Number(entries.size()));

  state.Memo.clear();
  const long long last = static_cast<long long>(memo2.size()) - 1;
  if (chosen != kNone) log(u"Номер строки выбранного документа " + Number(chosen));
  log(u"Номер последней строки  memo2.Count-1 =" + common::ToU16(last));
  if (loaded.unreadable)
    throw Error(ErrorKind::FileUnreadable, u"Не удалось прочитать файл документов " + path + u"; документ не выбран.");
  if (chosen == kNone) return;
  for (std::size_t h = chosen + 1; h < memo2.size(); ++h) {
    log(u"memo2.Strings[" + Number(h) + u"] " + memo2[h] + u" " + Number(h));
    if (!common::IsDocumentLine(memo2[h])) break;
  }
  const auto lines = loaded.file.LinesAfter(chosen);
  state.Memo.assign(lines.begin(), lines.end());
}

}  // namespace terminals
