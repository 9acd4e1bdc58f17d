#include "kestrel/MainForm.h"

#include <cstdint>

#include "common/files.h"
#include "kestrel/Failure.h"
#include "kestrel/MarkerFile.h"

namespace kestrel {
namespace {

// Between checks of the startIN.txt marker.
constexpr std::uint32_t kStartInPollMs = 25;

// Runs one operation; an error it does not handle itself is shown and counts as its failure.
template <class Step>
bool Guarded(Environment& env, Step&& step) {
  try {
    return step();
  } catch (...) {
    const std::u16string text = CurrentExceptionText();
    env.ui().Error(text);
    env.NoteFailure(text);
    return false;
  }
}

// The outside party takes dbtsd_v2.2.sdf to the device and removes the marker when done. False
// when the marker cannot be made: nobody would ever take the database.
bool HandOverDatabase(Environment& env, const LaunchParameters& p) {
  const std::u16string marker = p.program_folder + u"startIN.txt";
  env.WriteLog(u"startIN = " + marker);
  if (auto error = CreateEmptyMarker(env.files(), common::ToPath(marker))) {
    env.WriteLog(u"Error  " + *error);
    env.ui().Error(*error);
    env.NoteFailure(*error);
    return false;
  }
  WaitWhileMarkerExists(env.files(), common::ToPath(marker), env.waits(), kStartInPollMs);
  return true;
}

bool RunSend(Environment& env, const JobInputs& inputs, Operations& ops) {
  const LaunchParameters& p = inputs.params;
  env.WriteLog(u"Выполнение операции выгрузки в ТСД");
  if (!Guarded(env, [&] { return ops.ConvertExchangeFile(env, inputs); })) return false;
  if (p.norapi) {
    // With nordp as well the database simply stays in the program folder.
    if (!p.nordp && !HandOverDatabase(env, p)) return false;
    env.window().RequestEnd();
    return true;
  }
  if (!Guarded(env, [&] { return ops.SendDatabase(env, p.program_folder, inputs.device_folder); })) return false;
  if (p.showmsg) env.ui().Message(u"Передача файла на ТСД успешно завершена!");
  env.window().RequestEnd();
  return true;
}

bool RunFetch(Environment& env, const JobInputs& inputs, Operations& ops) {
  const LaunchParameters& p = inputs.params;
  env.WriteLog(u"Выполнение операции загрузки из ТСД");
  if (!Guarded(env, [&] { return ops.ReceiveDocuments(env, inputs); })) return false;
  if (p.showmsg) env.ui().Message(u"Получение файла из ТСД выполнено!");
  if (p.formatout) {
    const bool handled = Guarded(env, [&] {
      ops.LoadDocumentList(env, inputs, p.showmsg);
      return true;
    });
    if (!handled) return false;
  }
  env.window().RequestEnd();
  return true;
}

// The exchange folder's lock for a job started here, held until `lock` goes. A run that the
// component started with a job file finds the folder held by its starter and works under that
// hold; it still asks, so that a job file whose starter holds nothing (started by hand, or a host
// that was killed before it could share its hold) takes the lock like any other job. False when
// another job has the folder: the text is shown, logged and noted as the failure.
bool HoldFolder(Environment& env, const LaunchParameters& p, std::unique_ptr<common::ExchangeLock>& lock) {
  common::FolderLockOrText taken = common::LockExchangeFolder(env.locks(), p.program_folder);
  if (taken.lock) {
    lock = std::move(taken.lock);
    return true;
  }
  if (p.lock_held && taken.busy) return true;
  env.WriteLog(taken.text);
  env.ui().Error(taken.text);
  env.NoteFailure(taken.text);
  return false;
}

}  // namespace

common::JobOutcome RunStartupJob(Environment& env, const JobInputs& inputs, Operations& ops) {
  env.TakeFailureNote();  // only what this job meets is its reason
  std::unique_ptr<common::ExchangeLock> lock;
  if (!HoldFolder(env, inputs.params, lock)) return CloseFailedJob(env, env.TakeFailureNote());
  const bool send = inputs.params.operation_code == 1;
  if (send ? RunSend(env, inputs, ops) : RunFetch(env, inputs, ops)) return common::JobOutcome::kSucceeded;
  // An operation that fails without a word of its own still fails the job.
  std::u16string reason = env.TakeFailureNote();
  if (reason.empty()) reason = send ? u"Выгрузка в ТСД не выполнена" : u"Загрузка из ТСД не выполнена";
  return CloseFailedJob(env, reason);
}

common::JobOutcome CloseFailedJob(Environment& env, const std::u16string& reason) {
  env.WriteLog(common::FailureLogMessage(reason));
  return common::JobOutcome::kFailed;
}

void ConvertInToSDFClick(Environment& env, const JobInputs& inputs, Operations& ops) {
  std::unique_ptr<common::ExchangeLock> lock;
  if (!HoldFolder(env, inputs.params, lock)) return;
  if (Guarded(env, [&] { return ops.ConvertExchangeFile(env, inputs); }))
    env.ui().Message(u"Конвертация выполнена успешно!");
}

void Button1Click(Environment& env, const JobInputs& inputs, Operations& ops) {
  std::unique_ptr<common::ExchangeLock> lock;
  if (!HoldFolder(env, inputs.params, lock)) return;
  if (Guarded(env, [&] { return ops.SendDatabase(env, inputs.params.program_folder, inputs.device_folder); }))
    env.ui().Message(u"Передача файла на ТСД успешно завершена!");
}

void Button6Click(Environment& env, const JobInputs& inputs, Operations& ops) {
  std::unique_ptr<common::ExchangeLock> lock;
  if (!HoldFolder(env, inputs.params, lock)) return;
  if (Guarded(env, [&] { return ops.ReceiveDocuments(env, inputs); })) env.ui().Message(u"Получение файла выполнено!");
}

void Button7Click(Environment& env, const JobInputs& inputs, Operations& ops) {
  std::unique_ptr<common::ExchangeLock> lock;
  if (!HoldFolder(env, inputs.params, lock)) return;
  Guarded(env, [&] {
    ops.ShowDocumentPicker(env, inputs);
    return true;
  });
}

}  // namespace kestrel
