#pragma once
// The host's parameter array as a plain list; Put records what the component hands back.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "terminals/exchange/ComponentEnvironment.h"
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

// A fresh component folder per test, with the Russian number format.
class ComponentFolderFixture {
 public:
  ComponentFolderFixture() {
    static int counter = 0;
    folder_ = std::filesystem::temp_directory_path() /
              ("terminals-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    SetComponentFolder(folder_.u16string() + u"/");
    SetUserNumberFormat(NumberFormat{u',', u'\u00A0'});
  }
  ~ComponentFolderFixture() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  const std::filesystem::path& Folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
};

}  // namespace terminals::testing
