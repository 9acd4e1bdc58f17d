#include "kestrel/conversion/ConnectionString.h"

#include <gtest/gtest.h>

namespace kestrel::conversion {
namespace {

TEST(ConnectionStringTest, TheFixedPairsInTheirOrder) {
  EXPECT_EQ(BuildConnectionString(u"C:\\Обмен\\dbtsd_v2.2.sdf", u"mxqlbrwz"),
            u"Provider=Microsoft.SQLSERVER.CE.OLEDB.3.5;Data Source=C:\\Обмен\\dbtsd_v2.2.sdf;Mode=ReadWrite;"
            u"SSCE:Max Buffer Size=4096;SSCE:Database Password=mxqlbrwz;SSCE:Encrypt Database=False;"
            u"SSCE:Default Lock Escalation=100;SSCE:Temp File Directory=\"\";SSCE:Default Lock Timeout=5000;"
            u"SSCE:AutoShrink Threshold=60;SSCE:Flush Interval=10;SSCE:Test Callback Pointer=0;"
            u"SSCE:Max Database Size=256;SSCE:Temp File Max Size=128;SSCE:Encryption Mode=0;");
}

TEST(ConnectionStringTest, ValuesCannotAddPairs) {
  const auto s = BuildConnectionString(u"dbtsd_v2.2.sdf", u"x;Mode=Read");
  EXPECT_NE(s.find(u"SSCE:Database Password=\"x;Mode=Read\";"), std::u16string::npos);
  EXPECT_NE(BuildConnectionString(u"a\"b;c", u"p").find(u"Data Source=\"a\"\"b;c\";"), std::u16string::npos);
  EXPECT_NE(BuildConnectionString(u"f", u" p ").find(u"Password=\" p \";"), std::u16string::npos);
}

TEST(ConnectionStringTest, MaskingHidesThePassword) {
  const std::u16string text = BuildConnectionString(u"f", u"secret") + u" failed: secret";
  const auto masked = MaskPassword(text, u"secret");
  EXPECT_EQ(masked.find(u"secret"), std::u16string::npos);
  EXPECT_NE(masked.find(u"SSCE:Database Password=***;"), std::u16string::npos);
  EXPECT_EQ(MaskPassword(u"abc", u""), u"abc");
}

}  // namespace
}  // namespace kestrel::conversion
