#include "kestrel/Operations.h"

#include "kestrel/DocumentPicker.h"
#include "kestrel/conversion/ConvertExchangeFile.h"
#include "kestrel/DeviceLink.h"

namespace kestrel {

bool ProgramOperations::ConvertExchangeFile(Environment& env) { return kestrel::ConvertExchangeFile(env); }

bool ProgramOperations::SendDatabase(Environment& env, const std::u16string& local_folder,
                                     const std::u16string& device_folder) {
  return kestrel::SendDatabase(env, local_folder, device_folder);
}

bool ProgramOperations::ReceiveDocuments(Environment& env) { return kestrel::ReceiveDocuments(env); }

void ProgramOperations::LoadDocumentList(Environment&, bool show_result_message) {
  kestrel::LoadDocumentList(picker_, show_result_message);
}

void ProgramOperations::ShowDocumentPicker(Environment&) { kestrel::ShowDocumentPicker(picker_); }

}  // namespace kestrel
