#include "kestrel/MarkerFile.h"

namespace kestrel {

std::optional<std::u16string> CreateEmptyMarker(Files& files, const std::filesystem::path& marker) {
  const auto file = files.Create(marker);
  if (!file || !file->Close()) return u"Не удалось создать файл " + marker.u16string();
  return std::nullopt;
}

void WaitWhileMarkerExists(Files& files, const std::filesystem::path& marker, LinkWaits& waits,
                           std::uint32_t pause_ms) {
  // Only a file counts: a folder of that name would otherwise hold the run for ever.
  while (files.Exists(marker)) waits.Sleep(pause_ms);
}

}  // namespace kestrel
