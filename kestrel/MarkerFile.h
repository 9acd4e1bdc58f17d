#pragma once
// The empty marker files through which an outside party takes over the device side of a job:
// we create the marker and wait until that party removes it. We never delete it ourselves.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "kestrel/Files.h"

namespace kestrel {

// Creates the file empty, emptying an existing one; the error's text when that fails.
std::optional<std::u16string> CreateEmptyMarker(Files& files, const std::filesystem::path& marker);

// Checks until no file of that name exists, with `pause` between checks; no time-out.
void WaitWhileMarkerExists(Files& files, const std::filesystem::path& marker, const std::function<void()>& pause);

// A short sleep, so that a long wait costs next to no processor time.
void PauseBetweenMarkerChecks();

}  // namespace kestrel
