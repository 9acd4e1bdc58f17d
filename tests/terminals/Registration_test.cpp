#include "terminals/com/Registration.h"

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

// A library registers its two classes together; a renamed copy names both after its file.
TEST(Registration, TheComponentAndItsDriverAsAPair) {
  struct Case {
    std::u16string component, prog_id, driver_name, driver_prog_id;
  };
  const Case cases[] = {
      {u"Terminals", u"AddIn.Terminals", u"TerminalsDriver", u"AddIn.TerminalsDriver"},
      {u"Scanner", u"AddIn.Scanner", u"ScannerDriver", u"AddIn.ScannerDriver"},
      {u"Сканер", u"AddIn.Сканер", u"СканерDriver", u"AddIn.СканерDriver"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(common::ToUtf8(c.component));
    EXPECT_EQ(DriverNameFor(c.component), c.driver_name);
    const auto classes = ServerClasses(c.component);
    ASSERT_EQ(classes.size(), 2u);
    EXPECT_EQ(classes[0].class_id, kClassId);
    EXPECT_EQ(classes[0].prog_id, c.prog_id);
    EXPECT_EQ(classes[1].class_id, kDriverClassId);
    EXPECT_EQ(classes[1].prog_id, c.driver_prog_id);
  }
  EXPECT_NE(std::u16string(kClassId), std::u16string(kDriverClassId));

  // The driver's entries name its own class everywhere, and their removal leaves the component's keys.
  const std::u16string driver_key = std::u16string(u"CLSID\\") + kDriverClassId;
  const auto entries = RegistrationEntries(u"AddIn.TerminalsDriver", u"C:\\1C\\Terminals.dll", kDriverClassId);
  const std::vector<std::pair<std::u16string, std::u16string>> expected = {
      {driver_key, u"V7 AddIn 2.0"},
      {driver_key + u"\\InprocServer32", u"C:\\1C\\Terminals.dll"},
      {u"AddIn.TerminalsDriver", u"V7 AddIn 2.0"},
      {u"AddIn.TerminalsDriver\\Clsid", kDriverClassId},
      {driver_key + u"\\ProgID", u"AddIn.TerminalsDriver"},
  };
  ASSERT_EQ(entries.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(entries[k].key, expected[k].first) << k;
    EXPECT_EQ(entries[k].value, expected[k].second) << k;
  }
  const auto keys = UnregistrationKeys(u"AddIn.TerminalsDriver", kDriverClassId);
  const std::vector<std::u16string> removal = {driver_key + u"\\ProgID", u"AddIn.TerminalsDriver\\Clsid",
                                               u"AddIn.TerminalsDriver", driver_key + u"\\InprocServer32", driver_key};
  EXPECT_EQ(keys, removal);
  for (const auto& key : keys) EXPECT_EQ(key.find(kClassId), std::u16string::npos) << common::ToUtf8(key);
}

// The ProgID's keys are one for both registry views: unregistering one bitness's library leaves
// them while the other's still names the class by them, and takes only the class keys of its view.
TEST(Registration, TheProgIdStaysForTheOtherView) {
  const std::u16string clsid = std::u16string(u"CLSID\\") + kClassId;
  const auto keys = UnregistrationKeys(u"AddIn.Terminals", kClassId, ProgIdKeys::KeepForTheOtherView);
  const std::vector<std::u16string> expected = {clsid + u"\\ProgID", clsid + u"\\InprocServer32", clsid};
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(UnregistrationKeys(u"AddIn.Terminals", kClassId, ProgIdKeys::Delete), UnregistrationKeys(u"AddIn.Terminals"));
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
