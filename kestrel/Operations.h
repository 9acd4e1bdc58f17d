#pragma once
// The operations that the start-up job and the operator's buttons run: the seam at which the
// dispatch's tests put operations that succeed, fail or throw as scripted. The program binds them
// to the real conversion, device link and document picker.
#include <string>

#include "kestrel/DocumentPicker.h"
#include "kestrel/Environment.h"

namespace kestrel {

class Operations {
 public:
  virtual ~Operations() = default;
  virtual bool ConvertExchangeFile(Environment& env, const JobInputs& inputs) = 0;
  virtual bool SendDatabase(Environment& env, const std::u16string& local_folder,
                            const std::u16string& device_folder) = 0;
  virtual bool ReceiveDocuments(Environment& env, const JobInputs& inputs) = 0;
  // The picker works in the run's ProgramFolder (inputs.params.program_folder).
  virtual void LoadDocumentList(Environment& env, const JobInputs& inputs, bool show_result_message) = 0;
  virtual void ShowDocumentPicker(Environment& env, const JobInputs& inputs) = 0;
};

// The program's own operations: conversion, device link and document picker.
class ProgramOperations final : public Operations {
 public:
  explicit ProgramOperations(DocumentPickerPorts picker) : picker_(std::move(picker)) {}
  bool ConvertExchangeFile(Environment& env, const JobInputs& inputs) override;
  bool SendDatabase(Environment& env, const std::u16string& local_folder,
                    const std::u16string& device_folder) override;
  bool ReceiveDocuments(Environment& env, const JobInputs& inputs) override;
  void LoadDocumentList(Environment& env, const JobInputs& inputs, bool show_result_message) override;
  void ShowDocumentPicker(Environment& env, const JobInputs& inputs) override;

 private:
  // The picker's window and code page joined with the run's log and local files.
  DocumentPickerPorts ForRun(Environment& env) const;

  DocumentPickerPorts picker_;
};

}  // namespace kestrel
