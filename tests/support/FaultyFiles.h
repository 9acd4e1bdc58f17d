#pragma once
// Local files that fail a chosen call on demand, over the real file system. Every call that can
// fail is counted and named in order, across the files' readers and writers, so a test can learn
// an operation's calls from one clean run and then fail each in turn. A failed read or write moves
// half its bytes first, as a full disk or a dropped share does.
#include <memory>
#include <string>
#include <vector>

#include "common/files.h"
#include "kestrel/LocalFiles.h"

namespace kestrel::testing {

class FaultyFiles final : public Files {
 public:
  int fail_call = 0;  // 1-based; 0 fails nothing
  FileFault fault = FileFault::kOther;  // what a failed Replace or Copy reports
  int faults_injected = 0;
  std::vector<std::string> calls;  // "Create out.tsd.part", "Write", ...

  FileContents ReadAll(const std::filesystem::path& file) override {
    if (Fails("ReadAll " + Name(file))) return {ReadStatus::kUnreadable, {}};
    return real_.ReadAll(file);
  }
  // Answers without a way to fail, so it is neither counted nor failed.
  bool Exists(const std::filesystem::path& file) override { return real_.Exists(file); }
  std::unique_ptr<FileReader> OpenForReading(const std::filesystem::path& file) override {
    if (Fails("OpenForReading " + Name(file))) return nullptr;
    auto real = real_.OpenForReading(file);
    return real ? std::make_unique<Reader>(*this, std::move(real)) : nullptr;
  }
  std::unique_ptr<FileWriter> Create(const std::filesystem::path& file) override {
    if (Fails("Create " + Name(file))) return nullptr;
    auto real = real_.Create(file);
    return real ? std::make_unique<Writer>(*this, std::move(real)) : nullptr;
  }
  FileResult Replace(const std::filesystem::path& from, const std::filesystem::path& to) override {
    if (Fails("Replace " + Name(from) + " " + Name(to))) return {fault};
    return real_.Replace(from, to);
  }
  // A failed copy leaves half the file, as a disk that fills does.
  FileResult Copy(const std::filesystem::path& from, const std::filesystem::path& to) override {
    if (Fails("Copy " + Name(from) + " " + Name(to))) {
      if (const auto bytes = common::ReadFileBytes(from)) {
        std::filesystem::remove(to);
        common::AppendToFile(to, std::string_view(*bytes).substr(0, bytes->size() / 2));
      }
      return {fault};
    }
    return real_.Copy(from, to);
  }
  std::optional<bool> IsReadOnly(const std::filesystem::path& file) override { return real_.IsReadOnly(file); }
  bool Remove(const std::filesystem::path& file) override {
    return !Fails("Remove " + Name(file)) && real_.Remove(file);
  }

 private:
  class Reader final : public FileReader {
   public:
    Reader(FaultyFiles& files, std::unique_ptr<FileReader> real) : files_(files), real_(std::move(real)) {}
    std::optional<std::uint64_t> Size() override {
      if (files_.Fails("Size")) return std::nullopt;
      return real_->Size();
    }
    bool Read(std::span<char> data) override {
      if (files_.Fails("Read")) {
        real_->Read(data.first(data.size() / 2));
        return false;
      }
      return real_->Read(data);
    }

   private:
    FaultyFiles& files_;
    std::unique_ptr<FileReader> real_;
  };

  class Writer final : public FileWriter {
   public:
    Writer(FaultyFiles& files, std::unique_ptr<FileWriter> real) : files_(files), real_(std::move(real)) {}
    bool Write(std::string_view bytes) override {
      if (files_.Fails("Write")) {
        real_->Write(bytes.substr(0, bytes.size() / 2));
        return false;
      }
      return real_->Write(bytes);
    }
    bool Close() override {
      const bool closed = real_->Close();  // the file is closed either way
      return !files_.Fails("Close") && closed;
    }

   private:
    FaultyFiles& files_;
    std::unique_ptr<FileWriter> real_;
  };

  static std::string Name(const std::filesystem::path& file) { return file.filename().string(); }

  bool Fails(std::string call) {
    calls.push_back(std::move(call));
    if (static_cast<int>(calls.size()) != fail_call) return false;
    ++faults_injected;
    return true;
  }

  LocalFiles real_;
};

}  // namespace kestrel::testing
