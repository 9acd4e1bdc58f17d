#pragma once
// The empty marker files through which an outside party takes over the device side of a job:
// we create the marker and wait until that party removes it. We never delete it ourselves.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "kestrel/Files.h"
#include "kestrel/RemoteApi.h"

namespace kestrel {

// Creates the file empty, emptying an existing one; the error's text when that fails.
std::optional<std::u16string> CreateEmptyMarker(Files& files, const std::filesystem::path& marker);

// Checks until no file of that name exists, sleeping `pause_ms` through `waits` between checks, so
// that a long wait costs next to no processor time; no time-out.
void WaitWhileMarkerExists(Files& files, const std::filesystem::path& marker, LinkWaits& waits,
                           std::uint32_t pause_ms);

}  // namespace kestrel
