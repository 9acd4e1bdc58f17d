#pragma once
// Reading and writing the driver's XML documents with pugixml. The host hands every document over
// as text (UTF-16); a document is refused whole when it is too large, not well formed (a reference
// to an entity it cannot define included), or carries a document type declaration (the only way to
// bring in entities of its own).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace terminals::driver {

// The longest document the driver reads, in UTF-16 code units: a packet of the library holds 200
// goods of a few hundred characters each, so this leaves room for packets fifty times as large.
inline constexpr std::size_t kMaxXmlChars = 4 * 1024 * 1024;

// Parses `text` into `doc`; nothing, or the Russian text of why the document was refused.
std::optional<std::u16string> ParseXml(std::u16string_view text, pugi::xml_document& doc);

// The document as text with the declaration `<?xml version="1.0" encoding="UTF-8"?>`; attribute
// values escaped by pugixml.
std::u16string WriteXml(const pugi::xml_node& root);

// Attribute text as UTF-16; nothing when the attribute is missing.
std::optional<std::u16string> Attribute(const pugi::xml_node& node, const char* name);
void SetAttribute(pugi::xml_node& node, const char* name, std::u16string_view value);

// Case-insensitive for ASCII, as "true"/"TRUE" and "FullLoad"/"fullload" are both met.
bool SameAsciiName(std::string_view a, std::string_view b);
// The first attribute whose name matches one of `names`, compared without ASCII case.
std::optional<std::u16string> AttributeAnyOf(const pugi::xml_node& node, std::initializer_list<std::string_view> names);

}  // namespace terminals::driver
