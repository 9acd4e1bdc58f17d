// Both classes' member tables, apart from any host technology: while the class's rules run every
// member answers with its names, parameter counts, defaults and result, and a name listed by
// number is found back by the search; before Init and after Done there are no members at all.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "common/text.h"
#include "terminals/ComponentMembers.h"
#include "terminals/driver/ComponentDeviceWork.h"
#include "terminals/driver/DriverMembers.h"
#include "tests/terminals/FakeExchange.h"
#include "tests/terminals/FakeParams.h"

namespace terminals {
namespace {

struct Shape {
  const char* name;
  std::int32_t props, methods, listed;
};
void PrintTo(const Shape& shape, std::ostream* os) { *os << shape.name; }

class MemberTables : public ::testing::TestWithParam<Shape> {
 protected:
  std::unique_ptr<MemberTable> Make() {
    if (GetParam().props > 0) return std::make_unique<ComponentMembers>(env);
    return std::make_unique<driver::DriverMembers>(work, driver::DescriptionFacts{u"1.0.0", u"log.txt"}, AnsiCodec{},
                                                   outside);
  }

  testing::ComponentFolderFixture folder;
  testing::FakeExchange outside;
  Environment env{outside.Ports(), folder.Load()};
  driver::ComponentDeviceWork work{env};
};

// What a started table says of every member, to look it up again once the rules are gone.
struct Listed {
  std::u16string english, russian;
};

void ExpectNoMembers(MemberTable& t, const Shape& shape, const std::vector<Listed>& props,
                     const std::vector<Listed>& methods) {
  for (std::int32_t n = -1; n <= shape.props; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(t.PropertyName(n, Alias::English), std::nullopt);
    EXPECT_EQ(t.PropertyName(n, Alias::Russian), std::nullopt);
    EXPECT_FALSE(t.IsReadable(n));
    EXPECT_FALSE(t.IsWritable(n));
    Value v = Value::Text(u"untouched");
    EXPECT_FALSE(t.GetProperty(n, v));
  }
  for (std::int32_t m = -1; m <= shape.methods; ++m) {
    SCOPED_TRACE(m);
    EXPECT_EQ(t.MethodName(m, Alias::English), std::nullopt);
    EXPECT_EQ(t.MethodName(m, Alias::Russian), std::nullopt);
    EXPECT_EQ(t.ParamCount(m), 0);
    Value v;
    EXPECT_FALSE(t.ParamDefault(m, 0, v));
    EXPECT_FALSE(t.HasResult(m));
    Value result;
    EXPECT_FALSE(t.Call(m, nullptr, result));
  }
  for (const Listed& p : props) EXPECT_EQ(t.FindProperty(p.english), -1);
  for (const Listed& m : methods) EXPECT_EQ(t.FindMethod(m.russian), -1);
  // The class's size is its own, whatever the object's state.
  EXPECT_EQ(t.PropertyCount(), shape.props);
  EXPECT_EQ(t.MethodCount(), shape.methods);
  EXPECT_EQ(t.ListedMethodCount(), shape.listed);
}

TEST_P(MemberTables, EveryMemberAnswersWhileStartedAndNoneBeforeOrAfter) {
  const Shape& shape = GetParam();
  std::unique_ptr<MemberTable> t = Make();
  t->Start();
  std::vector<Listed> props, methods;
  for (std::int32_t n = 0; n < shape.props; ++n) {
    SCOPED_TRACE(n);
    const auto english = t->PropertyName(n, Alias::English), russian = t->PropertyName(n, Alias::Russian);
    ASSERT_TRUE(english && russian);
    EXPECT_NE(*english, *russian);
    // A name two rows share finds the first of them.
    EXPECT_LE(t->FindProperty(*english), n);
    EXPECT_GE(t->FindProperty(*english), 0);
    EXPECT_EQ(t->PropertyName(t->FindProperty(*russian), Alias::Russian), russian);
    EXPECT_TRUE(t->IsReadable(n));
    props.push_back({*english, *russian});
  }
  for (std::int32_t m = 0; m < shape.methods; ++m) {
    SCOPED_TRACE(m);
    const auto english = t->MethodName(m, Alias::English), russian = t->MethodName(m, Alias::Russian);
    ASSERT_TRUE(english && russian);
    EXPECT_EQ(t->FindMethod(*english), m);
    EXPECT_EQ(t->FindMethod(*russian), m);
    EXPECT_TRUE(t->HasResult(m));
    const std::int32_t params = t->ParamCount(m);
    for (std::int32_t p = 0; p < params; ++p) {
      Value v = Value::Text(u"untouched");
      EXPECT_TRUE(t->ParamDefault(m, p, v));
      EXPECT_EQ(v, Value());  // a missing parameter reads as empty
    }
    Value v;
    EXPECT_FALSE(t->ParamDefault(m, params, v));
    EXPECT_FALSE(t->ParamDefault(m, -1, v));
    methods.push_back({*english, *russian});
  }
  EXPECT_EQ(t->MethodName(shape.methods, Alias::English), std::nullopt);
  EXPECT_EQ(t->ParamCount(shape.methods), 0);
  EXPECT_FALSE(t->HasResult(shape.methods));
  t->Stop();
  {
    SCOPED_TRACE("after Done");
    ExpectNoMembers(*t, shape, props, methods);
  }
  SCOPED_TRACE("before Init");
  std::unique_ptr<MemberTable> fresh = Make();
  ExpectNoMembers(*fresh, shape, props, methods);
}

INSTANTIATE_TEST_SUITE_P(BothClasses, MemberTables,
                         ::testing::Values(Shape{"Terminals", 40, 17, 16}, Shape{"TerminalsDriver", 0, 18, 18}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace terminals
