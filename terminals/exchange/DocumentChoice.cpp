#include "terminals/exchange/DocumentChoice.h"

#include <optional>

#include "common/documents.h"
#include "common/text.h"
#include "terminals/exchange/ComponentEnvironment.h"

namespace terminals {
namespace {

std::u16string Number(std::size_t n) { return common::ToU16(static_cast<long long>(n)); }

// The documents file, or the log line that says why there is none.
struct LoadedFile {
  common::DocumentsFile file;
  std::optional<std::u16string> failure;
};

LoadedFile Load(ExchangeEnvironment& env, const std::u16string& path) {
  const FileRead read = env.ReadFile(path);
  if (read.problem == FileProblem::Missing)
    return {{}, u"FileNotFound ошибка при загрузке " + path + u" с сообщением : Файл не найден."};
  if (read.problem == FileProblem::Unreadable)
    return {{}, u"FileReadError ошибка при загрузке " + path + u" с сообщением : Файл не удалось прочитать."};
  return {common::DocumentsFile::FromBytes(read.bytes, DecodeSystemAnsi), std::nullopt};
}

}  // namespace

void ChooseDocumentLines(ExchangeEnvironment& env, ComponentState& state) {
  env.Log(u"view := TFViewDocuments.Create(Application);");
  env.Log(u" memo2 := TStringList.Create;");
  const LoadedFile loaded = Load(env, ComponentFolder() + common::kDocumentsFileName);
  if (loaded.failure) env.Log(*loaded.failure);
  const std::vector<std::u16string>& memo2 = loaded.file.Lines();

  for (std::size_t i = 0; i < memo2.size(); ++i) env.Log(u"memo2.Strings[" + Number(i) + u"]" + memo2[i]);
  // Every line that is no document line is an entry, with its line index attached.
  const std::vector<std::size_t> entries = loaded.file.NonDocumentLineIndexes();
  env.Log(u"Количество документов = " + Number(entries.size()));

  // The line index of the chosen entry; none when nothing was chosen.
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t chosen = kNone;
  if (!entries.empty()) {
    env.Log(u"Открытие формы");
    std::vector<std::u16string> texts;
    texts.reserve(entries.size());
    for (const std::size_t line : entries) texts.push_back(memo2[line]);
    const std::optional<std::size_t> answer = env.ChooseDocument(texts);
    if (answer.has_value() && *answer < entries.size()) chosen = entries[*answer];
  }
  env.Log(u"memo2.Count = " + Number(memo2.size()));
  env.Log(u"ListBox1.Items.Count =" + Number(entries.size()));

  state.Memo.clear();
  const long long last = static_cast<long long>(memo2.size()) - 1;
  if (chosen != kNone) env.Log(u"Номер строки выбранного документа " + Number(chosen));
  env.Log(u"Номер последней строки  memo2.Count-1 =" + common::ToU16(last));
  if (chosen == kNone) return;
  for (std::size_t h = chosen + 1; h < memo2.size(); ++h) {
    env.Log(u"memo2.Strings[" + Number(h) + u"] " + memo2[h] + u" " + Number(h));
    if (!common::IsDocumentLine(memo2[h])) break;
  }
  const auto lines = loaded.file.LinesAfter(chosen);
  state.Memo.assign(lines.begin(), lines.end());
}

}  // namespace terminals
