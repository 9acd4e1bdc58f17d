#include "terminals/driver/DriverXml.h"

#include <algorithm>
#include <cstdint>
#include <sstream>

#include "common/text.h"

namespace terminals::driver {
namespace {

bool IsXmlChar(std::uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

void AppendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::optional<std::uint32_t> CharacterReference(std::string_view digits) {
  int base = 10;
  if (!digits.empty() && digits.front() == 'x') {
    base = 16;
    digits.remove_prefix(1);
  }
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  std::uint32_t value = 0;
  for (const char d : digits) {
    int v;
    if (d >= '0' && d <= '9') v = d - '0';
    else if (base == 16 && d >= 'a' && d <= 'f') v = d - 'a' + 10;
    else if (base == 16 && d >= 'A' && d <= 'F') v = d - 'A' + 10;
    else return std::nullopt;
    value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(v);
  }
  if (!IsXmlChar(value)) return std::nullopt;
  return value;
}

// The text with its references replaced. Without a document type only the five predefined
// entities exist, so any other name, a bare "&" or a reference to a character XML does not allow
// makes the document not well formed: nothing, and `bad` holds the reference.
std::optional<std::string> DecodeReferences(std::string_view raw, std::string& bad) {
  static constexpr struct {
    std::string_view name;
    char value;
  } kPredefined[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '&') {
      out += raw[i];
      continue;
    }
    const std::size_t end = raw.find(';', i + 1);
    const std::string_view name = end == std::string_view::npos ? std::string_view() : raw.substr(i + 1, end - i - 1);
    bool known = false;
    if (!name.empty() && name.front() == '#') {
      if (const auto c = CharacterReference(name.substr(1))) {
        AppendUtf8(out, *c);
        known = true;
      }
    } else {
      for (const auto& p : kPredefined) {
        if (p.name == name) {
          out += p.value;
          known = true;
          break;
        }
      }
    }
    if (!known) {
      bad = std::string(raw.substr(i, end == std::string_view::npos ? 12 : std::min<std::size_t>(end - i + 1, 40)));
      return std::nullopt;
    }
    i = end;
  }
  return out;
}

// Decodes the references of every attribute and text of the document, which pugixml read raw:
// it leaves a reference it does not know as it stands instead of refusing the document.
std::optional<std::u16string> DecodeDocument(pugi::xml_document& doc) {
  std::string bad;
  const auto decode = [&bad](const char* raw, auto&& set) {
    const std::string_view text(raw);
    if (text.find('&') == std::string_view::npos) return true;
    const auto decoded = DecodeReferences(text, bad);
    if (!decoded) return false;
    set(decoded->c_str());
    return true;
  };
  // Without recursion: a document may nest deeper than the stack allows.
  pugi::xml_node node = doc.first_child();
  while (node) {
    bool ok = true;
    if (node.type() == pugi::node_element) {
      for (pugi::xml_attribute a : node.attributes())
        ok = ok && decode(a.value(), [&a](const char* v) { a.set_value(v); });
    } else if (node.type() == pugi::node_pcdata) {
      ok = decode(node.value(), [&node](const char* v) { node.set_value(v); });
    }
    if (!ok) {
      return u"Документ XML не разобран: неизвестная или неверная ссылка на сущность \"" + common::FromUtf8(bad) +
             u"\".";
    }
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node && !node.next_sibling()) node = node.parent();
    if (node) node = node.next_sibling();
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::u16string> ParseXml(std::u16string_view text, pugi::xml_document& doc) {
  doc.reset();
  if (text.size() > kMaxXmlChars) {
    return u"Документ XML слишком велик: " + common::ToU16(static_cast<long long>(text.size())) +
           u" символов, допускается не более " + common::ToU16(static_cast<long long>(kMaxXmlChars)) + u".";
  }
  const std::string utf8 = common::ToUtf8(text);
  const pugi::xml_parse_result parsed =
      doc.load_buffer(utf8.data(), utf8.size(), (pugi::parse_default | pugi::parse_doctype) & ~pugi::parse_escapes,
                      pugi::encoding_utf8);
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
  if (auto refusal = DecodeDocument(doc)) {
    doc.reset();
    return refusal;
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
