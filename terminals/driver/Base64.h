#pragma once
// Base64 (the standard alphabet, "=" padding) for barcodes that XML attributes cannot carry.
#include <optional>
#include <string>
#include <string_view>

namespace terminals::driver {

std::string EncodeBase64(std::string_view bytes);
// Blanks and line breaks between the characters are passed over; nothing for any other character
// outside the alphabet, or for a length or padding that no encoder writes.
std::optional<std::string> DecodeBase64(std::string_view text);

}  // namespace terminals::driver
