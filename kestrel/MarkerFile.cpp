#include "kestrel/MarkerFile.h"

#include <chrono>
#include <fstream>
#include <thread>

#include "common/files.h"

namespace kestrel {

std::optional<std::u16string> CreateEmptyMarker(const std::filesystem::path& marker) {
  std::ofstream file(marker, std::ios::binary | std::ios::trunc);
  if (!file) return u"Не удалось создать файл " + marker.u16string();
  return std::nullopt;
}

void WaitWhileMarkerExists(const std::filesystem::path& marker, const std::function<void()>& pause) {
  // Only a file counts: a folder of that name would otherwise hold the run for ever.
  while (common::FileExists(marker)) pause();
}

void PauseBetweenMarkerChecks() { std::this_thread::sleep_for(std::chrono::milliseconds(25)); }

}  // namespace kestrel
