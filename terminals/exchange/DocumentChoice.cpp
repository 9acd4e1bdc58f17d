#include "terminals/exchange/DocumentChoice.h"

#include <optional>

#include "common/text.h"
#include "terminals/exchange/ComponentEnvironment.h"

namespace terminals {
namespace {

// An entry of the document list: a line of out.tsd and its index among the file's lines.
struct DocumentEntry {
  std::u16string text;
  std::size_t line = 0;
};

std::u16string Number(std::size_t n) { return common::ToU16(static_cast<long long>(n)); }

// The file's lines, or the log line that says why there are none.
struct LoadedLines {
  std::vector<std::u16string> lines;
  std::optional<std::u16string> failure;
};

LoadedLines LoadLines(ExchangeEnvironment& env, const std::u16string& file) {
  const FileRead read = env.ReadFile(file);
  if (read.problem == FileProblem::Missing)
    return {{}, u"FileNotFound ошибка при загрузке " + file + u" с сообщением : Файл не найден."};
  if (read.problem == FileProblem::Unreadable)
    return {{}, u"FileReadError ошибка при загрузке " + file + u" с сообщением : Файл не удалось прочитать."};
  return {DocumentsFileLines(read.bytes), std::nullopt};
}

}  // namespace

bool IsDocumentLine(std::u16string_view line) { return !line.empty() && line.front() == u'?'; }

std::vector<std::u16string> DocumentsFileLines(std::string_view bytes) {
  const bool marked = bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF") || bytes.starts_with("\xEF\xBB\xBF");
  return common::SplitLines(marked ? common::DecodeFileText(bytes) : DecodeSystemAnsi(bytes));
}

void ChooseDocumentLines(ExchangeEnvironment& env, ComponentState& state) {
  env.Log(u"view := TFViewDocuments.Create(Application);");
  env.Log(u" memo2 := TStringList.Create;");
  const std::u16string file = ComponentFolder() + u"out.tsd";
  LoadedLines loaded = LoadLines(env, file);
  if (loaded.failure) env.Log(*loaded.failure);
  const std::vector<std::u16string>& memo2 = loaded.lines;

  std::vector<DocumentEntry> entries;
  for (std::size_t i = 0; i < memo2.size(); ++i) {
    env.Log(u"memo2.Strings[" + Number(i) + u"]" + memo2[i]);
    if (!IsDocumentLine(memo2[i])) entries.push_back({memo2[i], i});
  }
  env.Log(u"Количество документов = " + Number(entries.size()));

  // The line index of the chosen header; none when nothing was chosen.
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t chosen = kNone;
  if (!entries.empty()) {
    env.Log(u"Открытие формы");
    std::vector<std::u16string> texts;
    texts.reserve(entries.size());
    for (const DocumentEntry& e : entries) texts.push_back(e.text);
    const std::optional<std::size_t> answer = env.ChooseDocument(texts);
    if (answer.has_value() && *answer < entries.size()) chosen = entries[*answer].line;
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
    if (!IsDocumentLine(memo2[h])) break;
    state.Memo.push_back(memo2[h]);
  }
}

}  // namespace terminals
