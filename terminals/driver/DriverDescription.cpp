#include "terminals/driver/DriverDescription.h"

#include "terminals/driver/DriverXml.h"

namespace terminals::driver {

std::u16string DescriptionXml(const DescriptionFacts& facts) {
  pugi::xml_document doc;
  pugi::xml_node d = doc.append_child("DriverDescription");
  SetAttribute(d, "Name", u"Terminals");
  SetAttribute(d, "Description", u"Терминалы сбора данных: с Windows через сервер обмена и пакетные через компонент связи");
  SetAttribute(d, "EquipmentType", kEquipmentType);
  // The driver needs no separate main driver: the library then shows the parameters directly.
  SetAttribute(d, "IntegrationComponent", u"false");
  SetAttribute(d, "MainDriverInstalled", u"true");
  SetAttribute(d, "DriverVersion", facts.version);
  SetAttribute(d, "IntegrationComponentVersion", facts.version);
  SetAttribute(d, "DownloadURL", u"");
  SetAttribute(d, "LogIsEnabled", u"true");
  SetAttribute(d, "LogPath", facts.log_path);
  SetAttribute(d, "LocalizationSupported", u"false");
  SetAttribute(d, "IsEmulator", u"false");
  SetAttribute(d, "AutoSetup", u"false");
  return WriteXml(d);
}

const std::vector<ActionInfo>& AdditionalActions() {
  static const std::vector<ActionInfo> actions = {
      {AdditionalAction::ShowLog, u"ShowLog", u"Открыть журнал драйвера"},
      {AdditionalAction::ShowBatchSettings, u"ShowBatchSettings", u"Настройки пакетного терминала"},
  };
  return actions;
}

std::u16string AdditionalActionsXml() {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("Actions");
  for (const ActionInfo& a : AdditionalActions()) {
    pugi::xml_node action = root.append_child("Action");
    SetAttribute(action, "Name", a.name);
    SetAttribute(action, "Caption", a.caption);
  }
  return WriteXml(root);
}

}  // namespace terminals::driver
