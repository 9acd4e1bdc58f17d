#pragma once
// The operations that the start-up job and the operator's buttons run. The program binds them to
// the real conversion, device link and document picker; tests bind doubles.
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
  virtual void LoadDocumentList(Environment& env, bool show_result_message) = 0;
  virtual void ShowDocumentPicker(Environment& env) = 0;
};

// The program's own operations: conversion, device link and document picker.
class ProgramOperations final : public Operations {
 public:
  explicit ProgramOperations(DocumentPickerPorts picker) : picker_(std::move(picker)) {}
  bool ConvertExchangeFile(Environment& env, const JobInputs& inputs) override;
  bool SendDatabase(Environment& env, const std::u16string& local_folder,
                    const std::u16string& device_folder) override;
  bool ReceiveDocuments(Environment& env, const JobInputs& inputs) override;
  void LoadDocumentList(Environment& env, bool show_result_message) override;
  void ShowDocumentPicker(Environment& env) override;

 private:
  DocumentPickerPorts ForRun(Environment& env) const;

  DocumentPickerPorts picker_;
};

}  // namespace kestrel
