// The job file of one run and the exchange folder's lock rules: what the component writes is
// what the server reads back, a file that is not ours is refused with a reason, and a refused or
// failed lock is told in Russian.
#include "common/job_file.h"

#include <gtest/gtest.h>

#include "common/exchange_lock.h"
#include "common/text.h"
#include "tests/support/FakeLocks.h"

namespace common {
namespace {

// The settings go through JobFileBytes and ParseJobFile and must come back in the same order. The
// operation number, passed apart from them, returns as the first setting, [operation] value = 0.
TEST(JobFile, WhatIsWrittenIsReadBackKeyForKey) {
  const std::vector<JobSetting> settings = {{u"paths", u"tsd", u"\\Program Files\\Склад ТСД\\"},
                                            {u"exportparams", u"clear", u"0"},
                                            {u"exportparams", u"update", u"1"},
                                            {u"additional", u"formatout", u"0"}};
  const auto bytes = JobFileBytes(0, settings);
  ASSERT_TRUE(bytes);
  const JobFileRead read = ParseJobFile(*bytes);
  ASSERT_TRUE(read.settings) << ToUtf8(read.problem);
  std::vector<JobSetting> want{{u"operation", u"value", u"0"}};
  want.insert(want.end(), settings.begin(), settings.end());
  EXPECT_EQ(*read.settings, want);
  // The quotes keep a path with spaces in it one argument.
  EXPECT_EQ(JobCommandLine(u"C:\\Обмен\\exchange-job.ini"), u"/job \"C:\\Обмен\\exchange-job.ini\"");
}

// A line break inside a value would end its line in the file, and "a\r\nclear=1" would be read
// back as a further setting, clear=1. JobFileBytes gives no bytes instead.
TEST(JobFile, AValueThatWouldBreakItsLineIsNotWritten) {
  for (const char16_t* value : {u"a\r\nclear=1", u"a\nb", u"a\rb"})
    EXPECT_FALSE(JobFileBytes(1, {{u"paths", u"tsd", value}})) << ToUtf8(value);
}

TEST(JobFile, AFileThatIsNotOneOfOursIsRefusedWithItsReason) {
  struct Case {
    std::string bytes;
    std::u16string problem_part;
  };
  // The oversized case is a valid start of 22 bytes plus kMaxJobFileBytes semicolons, so it is 22
  // bytes over the limit. The last case states its length because the literal holds a NUL: 13
  // bytes for the section line, 7 for value=1 and 1 for the NUL make 21. Without the length the
  // string would end before the NUL.
  const Case cases[] = {
      {"", u"нет операции"},
      {"[paths]\r\ntsd=\\a\\\r\n", u"нет операции"},
      {"[operation]\r\nvalue=one\r\n", u"не целое число"},
      {"[operation]\r\nvalue=1\r\n[exportparams]\r\nclear=\r\n", u"не целое число"},
      {"[operation]\r\nvalue=1\r\n[exportparams]\r\nwipe=1\r\n", u"неизвестная настройка [exportparams] wipe"},
      {"[operation]\r\nvalue=1\r\n[database]\r\npassword=x\r\n", u"неизвестная настройка"},
      {"value=1\r\n", u"неизвестная настройка [] value"},
      {"[operation]\r\nvalue=1\r\nvalue=0\r\n", u"повторяется"},
      {"[operation\r\nvalue=1\r\n", u"незакрытый заголовок"},
      {"[operation]\r\nvalue\r\n", u"нет знака"},
      {"[operation]\r\nvalue=1\r\n" + std::string(kMaxJobFileBytes, ';'), u"слишком велик"},
      {std::string("[operation]\r\nvalue=1\0\r\n", 21), u"не текстовый"},
  };
  for (const Case& c : cases) {
    const JobFileRead read = ParseJobFile(c.bytes);
    EXPECT_FALSE(read.settings) << c.bytes.substr(0, 60);
    EXPECT_NE(read.problem.find(c.problem_part), std::u16string::npos)
        << c.bytes.substr(0, 60) << " -> " << ToUtf8(read.problem);
  }
  // Comments, blanks and letter case are as in config.ini.
  const JobFileRead fine = ParseJobFile("; comment\r\n\r\n[Operation]\r\n VALUE = 1 \r\n[paths]\r\ntsd=\r\n");
  ASSERT_TRUE(fine.settings) << ToUtf8(fine.problem);
  // The two are [operation] value and [paths] tsd. An empty text value is kept, while the empty
  // number in clear= above is refused.
  EXPECT_EQ(fine.settings->size(), 2u);
}

TEST(ExchangeLockRules, ABusyOrFailedFolderIsToldAndATakenOneHeldUntilReleased) {
  testing::FakeLocks locks;
  {
    // This result must live to the end of the block: the lock it holds is what makes the second
    // attempt busy.
    FolderLockOrText first = LockExchangeFolder(locks, u"C:\\Обмен");
    ASSERT_TRUE(first.lock);
    const FolderLockOrText second = LockExchangeFolder(locks, u"C:\\Обмен");
    EXPECT_FALSE(second.lock);
    EXPECT_TRUE(second.busy);
    EXPECT_EQ(second.text, u"В папке обмена C:\\Обмен\\ уже выполняется обмен с ТСД. Дождитесь его окончания и повторите.");
    EXPECT_EQ(second.text, ExchangeBusyText(u"C:\\Обмен\\"));
  }
  EXPECT_TRUE(LockExchangeFolder(locks, u"C:\\Обмен").lock) << "free again once its holder is gone";

  // A system failure is neither busy nor unwritable, and its text ends with the system's own
  // words. The words stay set for the unwritable case below, which quotes them in brackets.
  locks.system_failure = u"Отказано в доступе";
  const FolderLockOrText failed = LockExchangeFolder(locks, u"D:\\TSD\\");
  EXPECT_FALSE(failed.lock);
  EXPECT_FALSE(failed.busy);
  EXPECT_FALSE(failed.unwritable);
  EXPECT_EQ(failed.text, u"Не удалось занять папку обмена D:\\TSD\\ для обмена с ТСД: Отказано в доступе.");

  // A folder that refuses files is told as such: the operator fixes rights, not a busy folder.
  locks.unwritable = true;
  const FolderLockOrText unwritable = LockExchangeFolder(locks, u"D:\\TSD");
  EXPECT_FALSE(unwritable.lock);
  EXPECT_FALSE(unwritable.busy);
  EXPECT_TRUE(unwritable.unwritable);
  EXPECT_EQ(unwritable.text, u"Нет права на запись в папку обмена D:\\TSD\\ (Отказано в доступе): обмен с ТСД не начат. "
                             u"Проверьте права на папку и место на диске.");
  // A missing trailing backslash is added, but an empty folder gives the bare file name and not a
  // path from the root of the drive.
  EXPECT_EQ(ExchangeLockPath(u"D:\\TSD"), u"D:\\TSD\\exchange.lock");
  EXPECT_EQ(ExchangeLockPath(u""), u"exchange.lock");
}

}  // namespace
}  // namespace common
