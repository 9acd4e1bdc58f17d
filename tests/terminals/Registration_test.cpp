#include "terminals/Registration.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/text.h"

namespace terminals {
namespace {

TEST(Registration, ComponentNameComesFromTheModuleFileName) {
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"C:\\1C\\Terminals.dll", u"Terminals"},
      {u"C:\\1C\\Scanner.dll", u"Scanner"},
      {u"C:\\1C\\Scanner.old.dll", u"Scanner"},
      {u"C:\\Program Files\\My AddIns\\ Сканер.dll ", u"Сканер"},
      {u"C:\\1C\\.dll", u"Terminals"},
      {u"C:\\1C\\Terminals", u"Terminals"},
      {u"C:\\1C\\Scanner", u"Terminals"},
      {u"Scanner.dll", u"Scanner"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(ComponentNameFromPath(path), name) << common::ToUtf8(path);
  EXPECT_EQ(ProgIdFor(u"Scanner"), u"AddIn.Scanner");
}

TEST(Registration, EntriesAndTheirRemovalOrder) {
  const auto entries = RegistrationEntries(u"AddIn.Terminals", u"C:\\PROGRA~1\\TERMIN~1.DLL");
  const std::u16string clsid = u"CLSID\\{7A0A761D-5F2A-45F6-8234-0372CF2D3B52}";
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0].key, clsid);
  EXPECT_EQ(entries[0].value, u"V7 AddIn 2.0");
  EXPECT_EQ(entries[1].key, clsid + u"\\InprocServer32");
  EXPECT_EQ(entries[1].value, u"C:\\PROGRA~1\\TERMIN~1.DLL");
  EXPECT_EQ(entries[2].key, u"AddIn.Terminals");
  EXPECT_EQ(entries[2].value, u"V7 AddIn 2.0");
  EXPECT_EQ(entries[3].key, u"AddIn.Terminals\\Clsid");
  EXPECT_EQ(entries[3].value, u"{7A0A761D-5F2A-45F6-8234-0372CF2D3B52}");
  EXPECT_EQ(entries[4].key, clsid + u"\\ProgID");
  EXPECT_EQ(entries[4].value, u"AddIn.Terminals");

  const auto keys = UnregistrationKeys(u"AddIn.Scanner");
  const std::vector<std::u16string> expected = {clsid + u"\\ProgID", u"AddIn.Scanner\\Clsid", u"AddIn.Scanner",
                                                clsid + u"\\InprocServer32", clsid};
  EXPECT_EQ(keys, expected);
  // Every written key is deleted, a child before its parent.
  const auto own = UnregistrationKeys(u"AddIn.Terminals");
  for (const auto& e : entries) {
    const auto at = std::find(own.begin(), own.end(), e.key);
    ASSERT_NE(at, own.end()) << common::ToUtf8(e.key);
    for (auto later = at + 1; later != own.end(); ++later)
      EXPECT_FALSE(later->starts_with(e.key + u"\\")) << common::ToUtf8(*later);
  }
}

TEST(Registration, ShortPathOnlyForABlank) {
  EXPECT_TRUE(NeedsShortPath(u"C:\\Program Files\\Terminals.dll"));
  EXPECT_FALSE(NeedsShortPath(u"C:\\1C\\Terminals.dll"));
}

TEST(Registration, UnregistrationFailsOnlyOnAKeyThatStays) {
  using K = KeyRemoval;
  EXPECT_TRUE(UnregistrationSucceeded({K::Deleted, K::Deleted, K::Deleted, K::Deleted, K::Deleted}));
  EXPECT_TRUE(UnregistrationSucceeded({K::Missing, K::Missing, K::Missing, K::Missing, K::Missing}));
  EXPECT_TRUE(UnregistrationSucceeded({K::Deleted, K::Missing, K::Deleted, K::Missing, K::Deleted}));
  EXPECT_FALSE(UnregistrationSucceeded({K::Deleted, K::Deleted, K::Failed, K::Deleted, K::Deleted}));
  EXPECT_FALSE(UnregistrationSucceeded({K::Missing, K::Missing, K::Missing, K::Missing, K::Failed}));
}

}  // namespace
}  // namespace terminals
