#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "common/text.h"
#include "tests/driver/FakeDeviceWork.h"
#include "terminals/driver/TerminalsDriver.h"

namespace terminals::driver {
namespace {

using testing::FakeDeviceWork;

class DriverTest : public ::testing::Test {
 protected:
  FakeDeviceWork work;
  TerminalsDriver driver{work, {u"1.0.0", u"C:\\Terminals\\log.txt"}};

  std::u16string Connect(std::u16string_view parameters = u"") {
    std::u16string id;
    EXPECT_TRUE(driver.ConnectEquipment(id, u"ТерминалСбораДанных", parameters)) << LastErrorUtf8();
    return id;
  }
  std::u16string LastError() const {
    std::u16string text;
    driver.GetLastError(text);
    return text;
  }
  std::string LastErrorUtf8() const { return common::ToUtf8(LastError()); }
};

std::u16string GoodsPacket(int from, int count, bool full_load = true) {
  std::u16string xml = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><Table FullLoad=\"";
  xml += full_load ? u"true\">" : u"false\">";
  for (int i = from; i < from + count; ++i) {
    const std::u16string n = common::ToU16(static_cast<long long>(i));
    xml += u"<Record BarCode=\"460" + n + u"\" Name=\"Товар " + n + u"\" UnitOfMeasurement=\"шт\" Price=\"" + n +
           u",5\" Quantity=\"0\" Article=\"A" + n + u"\"/>";
  }
  return xml + u"</Table>";
}

std::size_t CountLines(const std::string& bytes) {
  std::size_t n = 0;
  for (std::size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at + 2)) ++n;
  return n;
}

TEST_F(DriverTest, AnswersRevisionVersionDescriptionAndActions) {
  EXPECT_EQ(driver.GetInterfaceRevision(), 4007);
  EXPECT_EQ(driver.GetVersion(), u"1.0.0");
  std::u16string xml;
  ASSERT_TRUE(driver.GetDescription(xml));
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(common::ToUtf8(xml).c_str()));
  const pugi::xml_node d = doc.document_element();
  EXPECT_STREQ(d.attribute("EquipmentType").value(), "ТерминалСбораДанных");
  EXPECT_STREQ(d.attribute("DriverVersion").value(), "1.0.0");
  EXPECT_STREQ(d.attribute("IntegrationComponent").value(), "false");
  EXPECT_STREQ(d.attribute("LogPath").value(), "C:\\Terminals\\log.txt");
  ASSERT_TRUE(driver.GetAdditionalActions(xml));
  ASSERT_TRUE(doc.load_string(common::ToUtf8(xml).c_str()));
  std::vector<std::string> names;
  for (const pugi::xml_node a : doc.child("Actions").children("Action")) {
    names.push_back(a.attribute("Name").value());
    EXPECT_FALSE(std::string(a.attribute("Caption").value()).empty());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"ShowLog", "ShowBatchSettings"}));
  EXPECT_TRUE(driver.DoAdditionalAction(u"ShowLog"));
  EXPECT_EQ(work.actions, (std::vector<AdditionalAction>{AdditionalAction::ShowLog}));
  EXPECT_FALSE(driver.DoAdditionalAction(u"Format"));
  EXPECT_EQ(driver.LastErrorKind(), DriverErrorKind::NotSupported);
}

TEST_F(DriverTest, OneObjectServesSeveralDevicesEachByItsId) {
  const std::u16string windows = Connect();
  const std::u16string batch = Connect(u"<Parameters><Parameter Name=\"TerminalKind\" Value=\"Batch\"/></Parameters>");
  EXPECT_NE(windows, batch);
  EXPECT_EQ(driver.OpenDevices(), 2u);
  work.report.bytes = "4601234567893;2\r\n";
  std::u16string table;
  ASSERT_TRUE(driver.DownloadTable(batch, table)) << LastErrorUtf8();
  EXPECT_EQ(work.received.size(), 1u);
  EXPECT_NE(table.find(u"BarCode=\"4601234567893\" Quantity=\"2\""), std::u16string::npos);
  ASSERT_TRUE(driver.UploadTable(windows, GoodsPacket(1, 1), u"last")) << LastErrorUtf8();
  EXPECT_EQ(work.sent.size(), 1u);
  EXPECT_FALSE(driver.UploadTable(batch, GoodsPacket(1, 1), u"last"));
  EXPECT_EQ(driver.LastErrorKind(), DriverErrorKind::NotSupported);
  EXPECT_NE(LastError().find(u"Пакетный терминал"), std::u16string::npos);
  ASSERT_TRUE(driver.DisconnectEquipment(windows));
  EXPECT_FALSE(driver.UploadTable(windows, GoodsPacket(1, 1), u"last"));
  EXPECT_EQ(driver.LastErrorKind(), DriverErrorKind::UnknownDevice);
  EXPECT_FALSE(driver.DisconnectEquipment(windows));
  EXPECT_EQ(driver.OpenDevices(), 1u);
  // A new device never gets an id that was given before.
  EXPECT_NE(Connect(), windows);
}

TEST_F(DriverTest, UploadsAThousandGoodsInFivePacketsAsOneExchangeFile) {
  const std::u16string id = Connect(u"<Parameters><Parameter Name=\"InfoField2\" Value=\"Unit\"/></Parameters>");
  const std::u16string statuses[] = {u"first", u"regular", u"regular", u"regular", u"last"};
  for (int p = 0; p < 5; ++p) {
    ASSERT_TRUE(driver.UploadTable(id, GoodsPacket(p * 200, 200), statuses[p])) << p << " " << LastErrorUtf8();
    EXPECT_EQ(work.sent.size(), p == 4 ? 1u : 0u);
  }
  ASSERT_EQ(work.sent.size(), 1u);
  EXPECT_TRUE(work.sent[0].full_load);
  EXPECT_EQ(work.sent[0].settings.info_field2, InfoField2Source::Unit);
  EXPECT_EQ(CountLines(work.sent[0].exchange_file), 1000u);
  // Sorted by barcode as text: "4600" first, then "4601", "46010", ...
  EXPECT_EQ(work.sent[0].exchange_file.rfind(common::EncodeAnsi(u"@0;4600;0;0.5;Товар 0;шт;\r\n@1;4601;0;1.5;Товар 1;шт;\r\n@2;46010;")),
            0u);
}

TEST_F(DriverTest, AFailedSendIsFalseWithTheDevicesText) {
  const std::u16string id = Connect();
  work.send_result = {false, u"Сервер обмена завершился с ошибкой: нет связи с терминалом."};
  EXPECT_FALSE(driver.UploadTable(id, GoodsPacket(0, 2, false), u"last"));
  EXPECT_EQ(driver.LastErrorKind(), DriverErrorKind::DeviceFailed);
  std::u16string text;
  EXPECT_EQ(driver.GetLastError(text), static_cast<long>(DriverErrorKind::DeviceFailed));
  EXPECT_EQ(text, u"Сервер обмена завершился с ошибкой: нет связи с терминалом.");
  EXPECT_FALSE(work.sent.at(0).full_load);
  // A later success clears the error.
  work.send_result = {true, {}};
  EXPECT_TRUE(driver.UploadTable(id, GoodsPacket(0, 2), u"last"));
  EXPECT_EQ(driver.GetLastError(text), 0);
  EXPECT_TRUE(text.empty());
}

TEST_F(DriverTest, ABadPacketSendsNothingAndDropsTheTable) {
  const std::u16string id = Connect();
  ASSERT_TRUE(driver.UploadTable(id, GoodsPacket(0, 3), u"first"));
  EXPECT_FALSE(driver.UploadTable(id, u"<Table><Record Name=\"без штрихкода\"/></Table>", u"regular"));
  EXPECT_EQ(driver.LastErrorKind(), DriverErrorKind::InvalidXml);
  EXPECT_NE(LastError().find(u"BarCode"), std::u16string::npos);
  ASSERT_TRUE(driver.UploadTable(id, GoodsPacket(3, 3), u"last"));
  ASSERT_EQ(work.sent.size(), 1u);
  EXPECT_EQ(CountLines(work.sent[0].exchange_file), 3u);  // the "last" stood alone
  EXPECT_FALSE(driver.UploadTable(id, GoodsPacket(0, 1), u"regular"));
  EXPECT_EQ(driver.LastErrorKind(), DriverErrorKind::PacketOrder);
  EXPECT_EQ(work.sent.size(), 1u);
}

TEST_F(DriverTest, APacketThatIsNotWellFormedIsRefusedWithItsReason) {
  const std::u16string id = Connect();
  EXPECT_FALSE(driver.UploadTable(id, u"<Table FullLoad=\"true\"><Record BarCode=\"1\" Name=\"a&nbsp;b\"/></Table>",
                                  u"last"));
  EXPECT_EQ(driver.LastErrorKind(), DriverErrorKind::InvalidXml);
  EXPECT_NE(LastError().find(u"&nbsp;"), std::u16string::npos) << LastErrorUtf8();
  EXPECT_TRUE(work.sent.empty());
}

TEST_F(DriverTest, UnsafeValuesAreLogged) {
  const std::u16string id = Connect();
  ASSERT_TRUE(driver.UploadTable(id, u"<Table><Record BarCode=\"1\" Name=\"a;b\"/></Table>", u"last"));
  bool logged = false;
  for (const std::u16string& line : work.log) logged |= line.find(u"\";\" заменена") != std::u16string::npos;
  EXPECT_TRUE(logged);
  EXPECT_EQ(work.sent.at(0).exchange_file, "@0;1;0;0;a,b;;\r\n");
}

TEST_F(DriverTest, DownloadsTheDocumentAsSetAndClearsByKind) {
  const std::u16string id =
      Connect(u"<Parameters><Parameter Name=\"DocumentChoice\" Value=\"Operator\"/></Parameters>");
  work.documents.bytes = "|1;1;A;\r\n?1;1;1;1;2;111;\r\n|2;1;B;\r\n?2;1;1;1;4,5;222;\r\n";
  work.chosen = 1;
  std::u16string table;
  ASSERT_TRUE(driver.DownloadTable(id, table));
  EXPECT_EQ(table, u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><Table><Record BarCode=\"222\" Quantity=\"4.5\"/></Table>");
  EXPECT_EQ(work.offered.size(), 1u);
  work.documents = {false, u"Не удалось получить файл документов с терминала.", {}};
  EXPECT_FALSE(driver.DownloadTable(id, table));
  EXPECT_EQ(LastError(), u"Не удалось получить файл документов с терминала.");

  ASSERT_TRUE(driver.ClearTable(id));
  EXPECT_EQ(work.cleared.size(), 1u);
  EXPECT_TRUE(work.deleted.empty());
  const std::u16string batch = Connect(u"<Parameters><Parameter Name=\"TerminalKind\" Value=\"Batch\"/>"
                                       u"<Parameter Name=\"FormNumber\" Value=\"7\"/></Parameters>");
  ASSERT_TRUE(driver.ClearTable(batch));
  ASSERT_EQ(work.deleted.size(), 1u);
  EXPECT_EQ(work.deleted[0].form_number, 7);
  work.clear_result = {false, u"Терминал не отвечает."};
  EXPECT_FALSE(driver.ClearTable(id));
  EXPECT_EQ(LastError(), u"Терминал не отвечает.");
}

TEST_F(DriverTest, ClassicMethodsGatherParametersForOneOpenThenStartAfresh) {
  EXPECT_TRUE(driver.SetParameter(u"EquipmentType", std::u16string(u"ТерминалСбораДанных")));
  EXPECT_TRUE(driver.SetParameter(u"TerminalKind", std::u16string(u"Batch")));
  EXPECT_TRUE(driver.SetParameter(u"BaudRate", 9600.0));
  std::u16string batch;
  ASSERT_TRUE(driver.Open(batch));
  std::u16string windows;
  ASSERT_TRUE(driver.Open(windows));  // nothing sent: the defaults
  work.report.bytes = "1;1\r\n";
  std::u16string table;
  ASSERT_TRUE(driver.DownloadTable(batch, table));
  EXPECT_EQ(work.received.at(0).baud_rate, 9600);
  ASSERT_TRUE(driver.DownloadTable(windows, table));
  EXPECT_EQ(work.fetched.at(0).kind, TerminalKind::Windows);
  EXPECT_EQ(work.fetched.at(0).baud_rate, 115200);
  EXPECT_TRUE(driver.Close(batch));
  EXPECT_FALSE(driver.Close(batch));
}

TEST_F(DriverTest, ARefusedParameterRefusesTheNextOpenOnly) {
  EXPECT_FALSE(driver.SetParameter(u"PortNumber", 42.0));
  EXPECT_EQ(driver.LastErrorKind(), DriverErrorKind::InvalidParameter);
  std::u16string id;
  EXPECT_FALSE(driver.Open(id));
  EXPECT_NE(LastError().find(u"PortNumber"), std::u16string::npos);
  EXPECT_EQ(driver.OpenDevices(), 0u);
  EXPECT_TRUE(driver.Open(id));
}

TEST_F(DriverTest, RefusesAnotherEquipmentTypeAndBadConnectionParameters) {
  std::u16string id, xml;
  EXPECT_FALSE(driver.ConnectEquipment(id, u"ФискальныйРегистратор", u""));
  EXPECT_EQ(driver.LastErrorKind(), DriverErrorKind::InvalidParameter);
  EXPECT_FALSE(driver.SetParameter(u"EquipmentType", std::u16string(u"СканерШтрихкода")));
  EXPECT_FALSE(driver.EquipmentParameters(u"СканерШтрихкода", xml));
  EXPECT_FALSE(driver.ConnectEquipment(id, u"ТерминалСбораДанных", u"<Parameters><Parameter"));
  EXPECT_EQ(driver.LastErrorKind(), DriverErrorKind::InvalidParameter);
  EXPECT_EQ(driver.OpenDevices(), 0u);
  ASSERT_TRUE(driver.EquipmentParameters(u"ТерминалСбораДанных", xml));
  std::u16string classic;
  ASSERT_TRUE(driver.GetParameters(classic));
  EXPECT_EQ(xml, classic);
}

TEST_F(DriverTest, DeviceTestsAnswerTheDevicesText) {
  std::u16string description, demo = u"leftover";
  ASSERT_TRUE(driver.EquipmentTest(u"ТерминалСбораДанных",
                                   u"<Parameters><Parameter Name=\"TerminalKind\" Value=\"Batch\"/></Parameters>",
                                   description, demo));
  EXPECT_EQ(description, u"Связь установлена!");
  EXPECT_TRUE(demo.empty());
  EXPECT_EQ(work.tested.at(0).kind, TerminalKind::Batch);
  work.test_result = {false, u"Связь отсутствует!"};
  EXPECT_TRUE(driver.SetParameter(u"PortNumber", 2.0));
  EXPECT_FALSE(driver.DeviceTest(description, demo));
  EXPECT_EQ(LastError(), u"Связь отсутствует!");
  EXPECT_EQ(work.tested.at(1).port_number, 2);
}

class ThrowingWork : public FakeDeviceWork {
 public:
  WorkResult ClearGoods(const DriverSettings&) override { throw std::runtime_error("boom"); }
  void Log(std::u16string_view) override { throw std::runtime_error("log"); }
};

TEST(DriverFailures, AnExceptionFromTheDeviceBecomesFalseWithAText) {
  ThrowingWork work;
  TerminalsDriver driver{work, {u"1.0.0", u""}};
  std::u16string id;
  // The log throws too: connecting fails with a text, never with the exception.
  EXPECT_FALSE(driver.ConnectEquipment(id, u"", u""));
  std::u16string text;
  EXPECT_EQ(driver.GetLastError(text), static_cast<long>(DriverErrorKind::Internal));
  EXPECT_NE(text.find(u"Внутренняя ошибка драйвера"), std::u16string::npos);
  EXPECT_EQ(driver.OpenDevices(), 0u);
}

}  // namespace
}  // namespace terminals::driver
