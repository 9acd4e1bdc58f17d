#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "common/text.h"
#include "terminals/driver/DriverParameters.h"

namespace terminals::driver {
namespace {

TEST(DriverParameters, DefaultsWhenNothingIsSent) {
  const SettingsRead read = ReadConnectionParameters(u"");
  ASSERT_TRUE(read.settings);
  const DriverSettings& s = *read.settings;
  EXPECT_EQ(s.kind, TerminalKind::Windows);
  EXPECT_EQ(s.device_folder, u"\\Program Files\\ZEMTA_TSD_V2.2\\");
  EXPECT_EQ(s.exchange_folder, u"") << "the component's own choice";
  EXPECT_TRUE(s.full_load_clears.goods);
  EXPECT_FALSE(s.full_load_clears.documents);
  EXPECT_EQ(s.info_field2, InfoField2Source::Article);
  EXPECT_EQ(s.document_choice, DocumentChoice::Operator);
  EXPECT_EQ(s.port_number, 1);
  EXPECT_EQ(s.baud_rate, 115200);
  EXPECT_EQ(s.time_out, 2000);
  EXPECT_EQ(s.form_number, 1);
  EXPECT_EQ(s.time_limit, 10);
}

TEST(DriverParameters, SetsByNameFromTextNumbersAndBooleans) {
  DriverSettings s;
  const struct {
    std::u16string name;
    ParameterValue value;
  } values[] = {{u"TerminalKind", std::u16string(u"Batch")},
                {u"portnumber", 3.0},
                {u"BaudRate", std::u16string(u"9600")},
                {u"StopBits", 1.5},
                {u"DataBits", std::u16string(u"7.0")},
                {u"Parity", std::u16string(u"2")},
                {u"TimeOut", 5000.0},
                {u"DeviceEnabled", false},
                {u"ClearDocuments", std::u16string(u"Истина")},
                {u"InfoField2", std::u16string(u"characteristic")},
                {u"DocumentChoice", std::u16string(u"AllMerged")},
                {u"DeviceFolder", std::u16string(u"\\Storage Card\\tsd")},
                {u"ExchangeFolder", std::u16string(u" D:/Обмен с ТСД ")},
                {u"FormNumber", std::u16string(u"12")},
                {u"TimeLimit", 30.0},
                {u"BarcodeField", 6.0},
                {u"QuantityField", std::u16string(u"5")},
                {u"EquipmentType", std::u16string(u"ТерминалСбораДанных")},
                {u"SomethingNewer", std::u16string(u"x")}};
  for (const auto& v : values) EXPECT_FALSE(SetParameter(s, v.name, v.value)) << common::ToUtf8(v.name);
  EXPECT_EQ(s.kind, TerminalKind::Batch);
  EXPECT_EQ(s.port_number, 3);
  EXPECT_EQ(s.baud_rate, 9600);
  EXPECT_EQ(s.stop_bits, 1.5);
  EXPECT_EQ(s.data_bits, 7);
  EXPECT_EQ(s.parity, 2);
  EXPECT_EQ(s.time_out, 5000);
  EXPECT_FALSE(s.device_enabled);
  EXPECT_TRUE(s.full_load_clears.documents);
  EXPECT_EQ(s.info_field2, InfoField2Source::Characteristic);
  EXPECT_EQ(s.document_choice, DocumentChoice::AllMerged);
  EXPECT_EQ(s.device_folder, u"\\Storage Card\\tsd\\");
  EXPECT_EQ(s.exchange_folder, u"D:\\Обмен с ТСД\\");
  EXPECT_EQ(s.form_number, 12);
  EXPECT_EQ(s.time_limit, 30);
  EXPECT_EQ(s.barcode_field, 6);
  EXPECT_EQ(s.quantity_field, 5);
}

TEST(DriverParameters, RefusesBadValuesInRussianAndKeepsTheOldOnes) {
  const struct {
    std::u16string name;
    ParameterValue value;
  } bad[] = {{u"TerminalKind", std::u16string(u"Android")},
             {u"PortNumber", 11.0},
             {u"PortNumber", 2.5},
             {u"BaudRate", std::u16string(u"4800")},
             {u"StopBits", 3.0},
             {u"TimeOut", std::u16string(u"fast")},
             {u"DeviceEnabled", std::u16string(u"maybe")},
             {u"ClearGoods", 2.0},
             {u"InfoField2", std::u16string(u"Price")},
             {u"DocumentChoice", std::u16string(u"")},
             {u"DeviceFolder", std::u16string(u"C:\\tsd\\")},
             {u"DeviceFolder", std::u16string(u"\\Program Files\\..\\Windows\\")},
             {u"DeviceFolder", std::u16string(u"\\a\\b?c\\")},
             {u"DeviceFolder", std::u16string(u"\\a\\.. ")},
             {u"DeviceFolder", std::u16string(u"\\a\\.\\b")},
             {u"ExchangeFolder", std::u16string(u"Обмен")},
             {u"ExchangeFolder", std::u16string(u"C:\\Обмен\\..\\Windows")},
             {u"ExchangeFolder", std::u16string(u"\\\\.\\COM1")},
             // a share would have every workplace start the program found there
             {u"ExchangeFolder", std::u16string(u"\\\\server\\tsd")},
             {u"ExchangeFolder", std::u16string(u"//server/tsd")},
             {u"ExchangeFolder", 1.0},
             {u"FormNumber", -1.0},
             {u"TimeLimit", 0.0},
             {u"BarcodeField", 11.0}};
  for (const auto& b : bad) {
    DriverSettings s;
    const auto refusal = SetParameter(s, b.name, b.value);
    ASSERT_TRUE(refusal.has_value()) << common::ToUtf8(b.name);
    EXPECT_NE(refusal->find(u"не подходит"), std::u16string::npos) << common::ToUtf8(*refusal);
    EXPECT_EQ(s.kind, TerminalKind::Windows);
    EXPECT_EQ(s.port_number, 1);
    EXPECT_EQ(s.device_folder, DriverSettings{}.device_folder);
    EXPECT_EQ(s.exchange_folder, u"");
    EXPECT_EQ(s.form_number, 1);
  }
}

// An empty value gives the folder back to the component's own choice.
TEST(DriverParameters, AnEmptyExchangeFolderClearsAnEarlierOne) {
  DriverSettings s;
  ASSERT_FALSE(SetParameter(s, u"ExchangeFolder", std::u16string(u"D:\\tsd")));
  EXPECT_EQ(s.exchange_folder, u"D:\\tsd\\");
  ASSERT_FALSE(SetParameter(s, u"ExchangeFolder", std::u16string(u"  ")));
  EXPECT_EQ(s.exchange_folder, u"");
}

TEST(DriverParameters, RefusesTheSameFieldForBarcodeAndQuantity) {
  DriverSettings s;
  s.kind = TerminalKind::Batch;
  s.quantity_field = s.barcode_field;
  EXPECT_TRUE(ValidateSettings(s).has_value());
  s.kind = TerminalKind::Windows;  // the fields are the batch terminal's only
  EXPECT_FALSE(ValidateSettings(s).has_value());
}

TEST(DriverParameters, SettingsXmlOffersEveryParameterWithTypeDefaultAndChoices) {
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(common::ToUtf8(SettingsXml()).c_str()));
  ASSERT_STREQ(doc.document_element().name(), "Settings");
  std::vector<std::u16string> names;
  for (const pugi::xpath_node p : doc.select_nodes("/Settings/Page/Group/Parameter")) {
    const pugi::xml_node n = p.node();
    names.push_back(common::FromUtf8(n.attribute("Name").value()));
    const std::string type = n.attribute("TypeValue").value();
    EXPECT_TRUE(type == "String" || type == "Number" || type == "Boolean") << type;
    EXPECT_FALSE(std::string(n.attribute("Caption").value()).empty());
    ASSERT_TRUE(n.attribute("DefaultValue")) << n.attribute("Name").value();
    // The default of every parameter is accepted back as a value.
    DriverSettings s;
    EXPECT_FALSE(SetParameter(s, names.back(), common::FromUtf8(n.attribute("DefaultValue").value())))
        << n.attribute("Name").value();
  }
  EXPECT_EQ(names, ParameterNames());
  const pugi::xml_node kind = doc.select_node("//Parameter[@Name='TerminalKind']").node();
  EXPECT_STREQ(kind.attribute("DefaultValue").value(), "Windows");
  std::vector<std::string> kinds;
  for (const pugi::xml_node item : kind.child("ChoiceList").children("Item")) kinds.push_back(item.attribute("Value").value());
  EXPECT_EQ(kinds, (std::vector<std::string>{"Windows", "Batch"}));
  const pugi::xml_node info = doc.select_node("//Parameter[@Name='InfoField2']").node();
  EXPECT_STREQ(info.attribute("Caption").value(), "Инф. поле 2");
  EXPECT_EQ(info.child("ChoiceList").select_nodes("Item").size(), 3u);
  const pugi::xml_node exchange = doc.select_node("//Parameter[@Name='ExchangeFolder']").node();
  EXPECT_STREQ(exchange.attribute("DefaultValue").value(), "");
  EXPECT_STREQ(exchange.attribute("TypeValue").value(), "String");
  EXPECT_NE(std::string(exchange.attribute("Description").value()).find("Kestrel.exe"), std::string::npos);
  EXPECT_STREQ(exchange.parent().parent().attribute("Caption").value(), "Терминал с Windows");
  const pugi::xml_node port = doc.select_node("//Parameter[@Name='PortNumber']").node();
  EXPECT_STREQ(port.attribute("TypeValue").value(), "Number");
  EXPECT_STREQ(port.child("ChoiceList").first_child().child_value(), "COM1");
}

TEST(ConnectionParameters, AppliesThePacketOverTheDefaults) {
  const SettingsRead read = ReadConnectionParameters(
      u"<Parameters><Parameter Name=\"EquipmentType\" Value=\"ТерминалСбораДанных\"/>"
      u"<Parameter Name=\"TerminalKind\" Value=\"Batch\"/><Parameter Name=\"PortNumber\" Value=\"4\"/>"
      u"<Parameter Name=\"DeviceEnabled\" Value=\"false\"/></Parameters>");
  ASSERT_TRUE(read.settings) << common::ToUtf8(read.error);
  EXPECT_EQ(read.settings->kind, TerminalKind::Batch);
  EXPECT_EQ(read.settings->port_number, 4);
  EXPECT_FALSE(read.settings->device_enabled);
  EXPECT_EQ(read.settings->baud_rate, 115200);
}

TEST(ConnectionParameters, RefusesAnUnreadablePacket) {
  const struct {
    std::u16string xml, says;
  } cases[] = {
      {u"<Parameters><Parameter Name=\"PortNumber\"/></Parameters>", u"нет атрибута Value"},
      {u"<Parameters><Parameter Value=\"1\"/></Parameters>", u"нет атрибута Name"},
      {u"<Parameters><Parameter Name=\"PortNumber\" Value=\"COM3\"/></Parameters>", u"PortNumber"},
      {u"<Parameters><Parameter Name=\"TerminalKind\" Value=\"Batch\"/><Parameter Name=\"QuantityField\" Value=\"1\"/>"
       u"</Parameters>",
       u"разными"},
      {u"<Settings/>", u"Parameters"},
      {u"<Parameters><Parameter Name=\"PortNumber\" Value=\"1\">", u"XML"},
  };
  for (const auto& c : cases) {
    const SettingsRead read = ReadConnectionParameters(c.xml);
    EXPECT_FALSE(read.settings.has_value()) << common::ToUtf8(c.xml);
    EXPECT_NE(read.error.find(c.says), std::u16string::npos) << common::ToUtf8(read.error);
  }
}

}  // namespace
}  // namespace terminals::driver
