#include "kestrel/Operations.h"

#include "kestrel/DocumentPicker.h"
#include "kestrel/conversion/ConvertExchangeFile.h"
#include "kestrel/DeviceLink.h"

namespace kestrel {

bool ProgramOperations::ConvertExchangeFile(Environment& env, const JobInputs& inputs) {
  return kestrel::ConvertExchangeFile(env, inputs);
}

bool ProgramOperations::SendDatabase(Environment& env, const std::u16string& local_folder,
                                     const std::u16string& device_folder) {
  return kestrel::SendDatabase(env, local_folder, device_folder);
}

bool ProgramOperations::ReceiveDocuments(Environment& env, const JobInputs& inputs) {
  return kestrel::ReceiveDocuments(env, inputs);
}

void ProgramOperations::LoadDocumentList(Environment& env, const JobInputs& inputs, bool show_result_message) {
  kestrel::LoadDocumentList(ForRun(env), inputs.params.program_folder, show_result_message);
}

void ProgramOperations::ShowDocumentPicker(Environment& env, const JobInputs& inputs) {
  kestrel::ShowDocumentPicker(ForRun(env), inputs.params.program_folder);
}

DocumentPickerPorts ProgramOperations::ForRun(Environment& env) const {
  DocumentPickerPorts ports = picker_;
  ports.log = &env.log();
  ports.files = &env.files();
  return ports;
}

}  // namespace kestrel
