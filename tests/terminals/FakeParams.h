#pragma once
// The host's parameter array as a plain list; Put records what the component hands back.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "terminals/exchange/Environment.h"
#include "terminals/ObjectModel.h"

namespace terminals::testing {

class FakeParams : public ParamArray {
 public:
  std::vector<Value> items;
  explicit FakeParams(std::vector<Value> v = {}) : items(std::move(v)) {}
  bool Get(std::int32_t index, Value& out) const override {
    if (index < 0 || static_cast<std::size_t>(index) >= items.size()) return false;
    out = items[static_cast<std::size_t>(index)];
    return true;
  }
  bool Put(std::int32_t index, const Value& v) override {
    if (index < 0 || static_cast<std::size_t>(index) >= items.size()) return false;
    items[static_cast<std::size_t>(index)] = v;
    return true;
  }
};

// A fresh component folder per test; the load state of a component in it has the Russian number
// format.
class ComponentFolderFixture {
 public:
  ComponentFolderFixture() {
    static int counter = 0;
    folder_ = std::filesystem::temp_directory_path() /
              ("terminals-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  ~ComponentFolderFixture() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  const std::filesystem::path& Folder() const { return folder_; }
  // The component loaded from this folder with Kestrel.exe beside it, with `temp_folder` as the
  // system's temporary folder (this folder when none is given).
  LoadState Load(std::u16string temp_folder = {}) const {
    LoadState load;
    load.component_folder = folder_.u16string() + u"/";
    load.exchange = ModuleExchangeFolder(load.component_folder);
    load.exchange.source = ExchangeFolder::Source::BesideModule;
    load.host_folder = load.component_folder;
    load.temp_folder = temp_folder.empty() ? folder_.u16string() : std::move(temp_folder);
    load.numbers = NumberFormat{u',', u'\u00A0'};
    return load;
  }

 private:
  std::filesystem::path folder_;
};

}  // namespace terminals::testing
