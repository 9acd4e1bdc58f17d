#include "terminals/driver/DriverXml.h"

#include <sstream>

#include "common/text.h"

namespace terminals::driver {

std::optional<std::u16string> ParseXml(std::u16string_view text, pugi::xml_document& doc) {
  doc.reset();
  if (text.size() > kMaxXmlChars) {
    return u"Документ XML слишком велик: " + common::ToU16(static_cast<long long>(text.size())) +
           u" символов, допускается не более " + common::ToU16(static_cast<long long>(kMaxXmlChars)) + u".";
  }
  const std::string utf8 = common::ToUtf8(text);
  const pugi::xml_parse_result parsed =
      doc.load_buffer(utf8.data(), utf8.size(), pugi::parse_default | pugi::parse_doctype, pugi::encoding_utf8);
  if (!parsed) {
    std::u16string why = common::ToU16(parsed.description());
    doc.reset();
    return u"Документ XML не разобран: " + why + u" (позиция " + common::ToU16(static_cast<long long>(parsed.offset)) +
           u").";
  }
  for (const pugi::xml_node child : doc.children()) {
    if (child.type() == pugi::node_doctype) {
      doc.reset();
      return std::u16string(u"Документ XML с объявлением типа документа (DOCTYPE) не принимается.");
    }
  }
  if (!doc.document_element()) {
    return std::u16string(u"Документ XML пуст: в нём нет корневого элемента.");
  }
  return std::nullopt;
}

std::u16string WriteXml(const pugi::xml_node& root) {
  pugi::xml_document doc;
  pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
  declaration.append_attribute("version") = "1.0";
  declaration.append_attribute("encoding") = "UTF-8";
  doc.append_copy(root);
  std::ostringstream out;
  doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return common::FromUtf8(out.str());
}

std::optional<std::u16string> Attribute(const pugi::xml_node& node, const char* name) {
  const pugi::xml_attribute a = node.attribute(name);
  if (!a) return std::nullopt;
  return common::FromUtf8(a.value());
}

void SetAttribute(pugi::xml_node& node, const char* name, std::u16string_view value) {
  node.append_attribute(name) = common::ToUtf8(value).c_str();
}

bool SameAsciiName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::optional<std::u16string> AttributeAnyOf(const pugi::xml_node& node, std::initializer_list<std::string_view> names) {
  for (const std::string_view name : names) {
    for (const pugi::xml_attribute a : node.attributes()) {
      if (SameAsciiName(a.name(), name)) return common::FromUtf8(a.value());
    }
  }
  return std::nullopt;
}

}  // namespace terminals::driver
