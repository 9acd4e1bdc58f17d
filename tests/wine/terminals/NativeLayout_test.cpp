// The add-in object as a host built with Microsoft's compiler reads it: four interface pointers
// at the object's head, one destructor slot at the head of each table, then the methods in their
// order. The same check is shown to reject a class declared the natural way with g++, whose
// virtual destructor takes two slots.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminals/native/NativeAbi.h"
#include "testbed/native-host/CountingMemory.h"
#include "testbed/native-host/NativeLibrary_win.h"
#include "testbed/native-host/RecordingConnection.h"
#include "tests/wine/terminals/WineFiles_win.h"

namespace terminals {
namespace {

namespace nt = terminals::native;
using namespace wine_tests;

void** Interface(void* object, int k) { return static_cast<void**>(object) + k; }
void* Slot(void* object, int interface, int slot) {
  return static_cast<void**>(*Interface(object, interface))[slot];
}
template <class Fn>
Fn Entry(void* object, int interface, int slot) {
  return reinterpret_cast<Fn>(Slot(object, interface, slot));
}

// Only entries without arguments are called, so that a wrong slot cannot unbalance the stack.
std::vector<std::string> HostLayoutProblems(void* object, long props, long methods) {
  using Count = long(TERMINALS_NATIVE_CALL*)(void* self);
  std::vector<std::string> problems;
  for (int k = 0; k < 4; ++k) {
    if (*Interface(object, k)) continue;
    std::string problem = "interface ";
    problem += static_cast<char>('1' + k);
    return {problem + " has no table"};
  }
  if (Entry<Count>(object, 0, 3)(Interface(object, 0)) != 2000) problems.push_back("slot 3 of interface 1 is no GetInfo");
  if (Entry<Count>(object, 1, 2)(Interface(object, 1)) != props) problems.push_back("slot 2 of interface 2 is no GetNProps");
  if (Entry<Count>(object, 1, 9)(Interface(object, 1)) != methods)
    problems.push_back("slot 9 of interface 2 is no GetNMethods");
  return problems;
}

// The natural declaration of the four interfaces. The methods take no arguments here (see above)
// and answer their place in their interface, beside the host's expected answers at theirs.
struct NaturalInitDone {
  virtual ~NaturalInitDone() = default;
  virtual long TERMINALS_NATIVE_CALL Init() { return 1; }
  virtual long TERMINALS_NATIVE_CALL setMemManager() { return 2; }
  virtual long TERMINALS_NATIVE_CALL GetInfo() { return 2000; }
  virtual long TERMINALS_NATIVE_CALL Done() { return 4; }
};
struct NaturalExtender {
  virtual ~NaturalExtender() = default;
  virtual long TERMINALS_NATIVE_CALL RegisterExtensionAs() { return 1; }
  virtual long TERMINALS_NATIVE_CALL GetNProps() { return 40; }
  virtual long TERMINALS_NATIVE_CALL FindProp() { return 3; }
  virtual long TERMINALS_NATIVE_CALL GetPropName() { return 4; }
  virtual long TERMINALS_NATIVE_CALL GetPropVal() { return 5; }
  virtual long TERMINALS_NATIVE_CALL SetPropVal() { return 6; }
  virtual long TERMINALS_NATIVE_CALL IsPropReadable() { return 7; }
  virtual long TERMINALS_NATIVE_CALL IsPropWritable() { return 8; }
  virtual long TERMINALS_NATIVE_CALL GetNMethods() { return 17; }
  virtual long TERMINALS_NATIVE_CALL FindMethod() { return 10; }
};
struct NaturalLocale {
  virtual ~NaturalLocale() = default;
  virtual long TERMINALS_NATIVE_CALL SetLocale() { return 1; }
};
struct NaturalLanguage {
  virtual ~NaturalLanguage() = default;
  virtual long TERMINALS_NATIVE_CALL SetUserInterfaceLanguageCode() { return 1; }
};
struct NaturalComponent final : NaturalInitDone, NaturalExtender, NaturalLocale, NaturalLanguage {};

TEST(NativeLayout, TheCheckRejectsTheNaturalLayoutOfTheSameInterfaces) {
  NaturalComponent natural;
  NaturalInitDone* first = &natural;
  // Its four table pointers do sit where the host looks; the slots behind them do not.
  ASSERT_EQ(static_cast<void*>(static_cast<NaturalExtender*>(&natural)), static_cast<void*>(Interface(first, 1)));
  EXPECT_EQ(HostLayoutProblems(first, 40, 17).size(), 3u);
}

class LoadedLibrary : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::wstring dll = FreshFolder(L"native layout") + L"\\Terminals.dll";
    ASSERT_TRUE(CopyInto(FromBuildTree(TERMINALS_DLL), dll));
    library_ = new native_host::NativeLibrary(dll);
  }
  static void TearDownTestSuite() {
    delete library_;
    library_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(library_->Complete()); }

  static inline native_host::NativeLibrary* library_ = nullptr;
  native_host::CountingMemory memory_;
  native_host::RecordingConnection connection_;
};

struct LayoutCase {
  const char16_t* class_name;
  long props, methods;
};

TEST_F(LoadedLibrary, BothClassesAnswerAtTheHostsSlots) {
  using Init = bool(TERMINALS_NATIVE_CALL*)(void*, void*);
  using Done = void(TERMINALS_NATIVE_CALL*)(void*);
  using Register = bool(TERMINALS_NATIVE_CALL*)(void*, nt::Char**);
  using Name = const nt::Char*(TERMINALS_NATIVE_CALL*)(void*, long, long);
  using Text = void(TERMINALS_NATIVE_CALL*)(void*, const nt::Char*);
  using CallAsFunc = bool(TERMINALS_NATIVE_CALL*)(void*, long, nt::tVariant*, nt::tVariant*, long);
  for (const LayoutCase& c : {LayoutCase{u"Terminals", 40, 17}, LayoutCase{u"TerminalsDriver", 0, 18}}) {
    nt::ComponentObject* object = nullptr;
    ASSERT_EQ(library_->get_class_object(c.class_name, &object), 1);
    void* o = object;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(Slot(o, k, 0), nullptr) << "the destructor's placeholder of interface " << k;

    EXPECT_TRUE(Entry<Init>(o, 0, 2)(Interface(o, 0), memory_.Manager()));  // setMemManager
    EXPECT_TRUE(Entry<Init>(o, 0, 1)(Interface(o, 0), connection_.Get()));  // Init
    EXPECT_TRUE(HostLayoutProblems(o, c.props, c.methods).empty());

    nt::Char* name = nullptr;
    EXPECT_TRUE(Entry<Register>(o, 1, 1)(Interface(o, 1), &name));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::u16string(name), std::u16string(c.class_name));
    memory_.Free(name);
    const nt::Char* method = Entry<Name>(o, 1, 11)(Interface(o, 1), 0, 0);  // GetMethodName
    ASSERT_NE(method, nullptr);
    EXPECT_EQ(std::u16string(method), c.props ? u"ClearTableBuffer" : u"GetInterfaceRevision");
    memory_.Free(method);
    nt::tVariant result{};
    EXPECT_TRUE(Entry<CallAsFunc>(o, 1, 16)(Interface(o, 1), 0, &result, nullptr, 0));
    EXPECT_EQ(result.vt, nt::VtI4);  // ClearTableBuffer's 0, GetInterfaceRevision's number
    Entry<Text>(o, 2, 1)(Interface(o, 2), u"ru_RU");  // SetLocale
    Entry<Text>(o, 3, 1)(Interface(o, 3), u"ru");     // SetUserInterfaceLanguageCode
    Entry<Done>(o, 0, 4)(Interface(o, 0));

    EXPECT_EQ(library_->destroy_object(&object), 0);
    EXPECT_EQ(object, nullptr);
  }
  EXPECT_TRUE(connection_.Errors().empty());
  EXPECT_EQ(memory_.Outstanding(), 0u);
  EXPECT_TRUE(memory_.Errors().empty());
}

}  // namespace
}  // namespace terminals
