#include "kestrel/conversion/RunDatabase.h"

#include <utility>

#include "common/files.h"
#include "kestrel/conversion/FileTroubles.h"

namespace kestrel::conversion {
namespace {

// What SQLite may leave beside a file it had open when the program was ended.
constexpr const char16_t* kSideFileEndings[] = {u"-journal", u"-wal", u"-shm"};

}  // namespace

void MakeDatabaseWhole(Environment& env, const std::filesystem::path& database) {
  const auto beside = [&](const char16_t* ending) {
    std::filesystem::path side = database;
    side += ending;
    return env.files().Exists(side);
  };
  if (!(beside(u"-wal") || beside(u"-journal")) || !HasSqliteHeader(database)) return;
  env.database_opener()(database, u"")->Close();
}

std::filesystem::path RunDatabase::CopyNameOf(const std::filesystem::path& database) {
  std::filesystem::path copy = database;
  copy.replace_filename(database.stem());
  copy += u".new";
  copy += database.extension();  // the provider wants the file's own ending
  return copy;
}

RunDatabase::RunDatabase(Environment& env, std::filesystem::path database, const std::u16string& password,
                         bool clearing)
    : env_(env), database_(std::move(database)) {
  Files& files = env_.files();
  // Without a file there is nothing to copy: the engine tells what it makes of the name.
  const bool in_place = !files.Exists(database_) || (!clearing && HasSqliteHeader(database_));
  if (!in_place) {
    // A read-only database stays as it is, as it would if it were written in place.
    if (files.IsReadOnly(database_).value_or(false)) FailWith(FileFault::kDenied, u"");
    // The copy is of the whole database: what a killed run committed into its journal first.
    MakeDatabaseWhole(env_, database_);
    copy_ = CopyNameOf(database_);
    // What a run that was cut off left goes first: a stale journal would be played into the copy.
    RemoveCopy();
    if (const FileResult copied = files.Copy(database_, copy_); !copied) {
      RemoveCopy();
      FailWith(copied.fault, u"Не удалось создать копию базы данных " + common::FromPath(copy_));
    }
  }
  try {
    db_ = env_.database_opener()(in_place ? database_ : copy_, password);
    db_->HoldRun(in_place ? RunFile::kInPlace : RunFile::kUnseenCopy);
  } catch (...) {
    if (db_) db_->Abandon();
    RemoveCopy();
    throw;
  }
}

RunDatabase::~RunDatabase() {
  if (finished_) return;
  if (db_) db_->Abandon();
  RemoveCopy();
}

void RunDatabase::Finish() {
  db_->Close();
  if (!copy_.empty()) {
    if (const FileResult placed = env_.files().Replace(copy_, database_); !placed)
      FailWith(placed.fault, u"Не удалось заменить файл " + common::FromPath(database_));
  }
  finished_ = true;
}

void RunDatabase::FailWith(FileFault fault, const std::u16string& what) const {
  const Rejection kind = TroubleOf(fault);
  if (kind == Rejection::kOther) throw ConversionError(what + u". Прежняя база данных сохранена.");
  throw ConversionError(FileTroubleText(kind, common::FromPath(database_), what));
}

void RunDatabase::RemoveCopy() noexcept {
  if (copy_.empty()) return;
  Files& files = env_.files();
  files.Remove(copy_);
  for (const char16_t* ending : kSideFileEndings) {
    std::filesystem::path side = copy_;
    side += ending;
    files.Remove(side);
  }
}

}  // namespace kestrel::conversion
