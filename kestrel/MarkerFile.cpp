#include "kestrel/MarkerFile.h"

#include <chrono>
#include <thread>

namespace kestrel {

std::optional<std::u16string> CreateEmptyMarker(Files& files, const std::filesystem::path& marker) {
  const auto file = files.Create(marker);
  if (!file || !file->Close()) return u"Не удалось создать файл " + marker.u16string();
  return std::nullopt;
}

void WaitWhileMarkerExists(Files& files, const std::filesystem::path& marker, const std::function<void()>& pause) {
  // Only a file counts: a folder of that name would otherwise hold the run for ever.
  while (files.Exists(marker)) pause();
}

void PauseBetweenMarkerChecks() { std::this_thread::sleep_for(std::chrono::milliseconds(25)); }

}  // namespace kestrel
