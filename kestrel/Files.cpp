#include "kestrel/Files.h"

namespace kestrel {

std::filesystem::path PartNameOf(const std::filesystem::path& target) {
  std::filesystem::path part = target;
  part += u".part";
  return part;
}

bool WriteReplacing(Files& files, const std::filesystem::path& target, std::string_view bytes) {
  const auto part = PartNameOf(target);
  bool written = false;
  if (auto out = files.Create(part)) {
    const bool all = out->Write(bytes);
    written = out->Close() && all;
  }
  if (written && files.Replace(part, target)) return true;
  files.Remove(part);
  return false;
}

}  // namespace kestrel
