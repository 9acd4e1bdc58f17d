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
    env.ui().Error(CurrentExceptionText());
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
    return false;
  }
  WaitWhileMarkerExists(env.files(), common::ToPath(marker), env.waits(), kStartInPollMs);
  return true;
}

void RunSend(Environment& env, const JobInputs& inputs, Operations& ops) {
  const LaunchParameters& p = inputs.params;
  env.WriteLog(u"Выполнение операции выгрузки в ТСД");
  if (!Guarded(env, [&] { return ops.ConvertExchangeFile(env, inputs); })) return;
  if (p.norapi) {
    // With nordp as well the database simply stays in the program folder.
    if (!p.nordp && !HandOverDatabase(env, p)) return;
    env.window().RequestEnd();
    return;
  }
  if (!Guarded(env, [&] { return ops.SendDatabase(env, p.program_folder, inputs.device_folder); })) return;
  if (p.showmsg) env.ui().Message(u"Передача файла на ТСД успешно завершена!");
  env.window().RequestEnd();
}

void RunFetch(Environment& env, const JobInputs& inputs, Operations& ops) {
  const LaunchParameters& p = inputs.params;
  env.WriteLog(u"Выполнение операции загрузки из ТСД");
  if (!Guarded(env, [&] { return ops.ReceiveDocuments(env, inputs); })) return;
  if (p.showmsg) env.ui().Message(u"Получение файла из ТСД выполнено!");
  if (p.formatout) {
    const bool handled = Guarded(env, [&] {
      ops.LoadDocumentList(env, inputs, p.showmsg);
      return true;
    });
    if (!handled) return;
  }
  env.window().RequestEnd();
}

}  // namespace

void RunStartupJob(Environment& env, const JobInputs& inputs, Operations& ops) {
  if (inputs.params.operation_code == 1)
    RunSend(env, inputs, ops);
  else
    RunFetch(env, inputs, ops);
}

void ConvertInToSDFClick(Environment& env, const JobInputs& inputs, Operations& ops) {
  if (Guarded(env, [&] { return ops.ConvertExchangeFile(env, inputs); }))
    env.ui().Message(u"Конвертация выполнена успешно!");
}

void Button1Click(Environment& env, const JobInputs& inputs, Operations& ops) {
  if (Guarded(env, [&] { return ops.SendDatabase(env, inputs.params.program_folder, inputs.device_folder); }))
    env.ui().Message(u"Передача файла на ТСД успешно завершена!");
}

void Button6Click(Environment& env, const JobInputs& inputs, Operations& ops) {
  if (Guarded(env, [&] { return ops.ReceiveDocuments(env, inputs); })) env.ui().Message(u"Получение файла выполнено!");
}

void Button7Click(Environment& env, const JobInputs& inputs, Operations& ops) {
  Guarded(env, [&] {
    ops.ShowDocumentPicker(env, inputs);
    return true;
  });
}

}  // namespace kestrel
