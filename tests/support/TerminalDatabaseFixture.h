#pragma once
// What the tests of both engines of the terminal database share: the statements they run and the
// error that a call throws.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kestrel/conversion/Database.h"

namespace kestrel::testing {

inline const conversion::InsertStatement kGoods(u"tbfoods", {{u"idout", conversion::ValueKind::kText},
                                                             {u"name", conversion::ValueKind::kText},
                                                             {u"pricein", conversion::ValueKind::kNumber},
                                                             {u"priceout", conversion::ValueKind::kNumber}});
inline const conversion::InsertStatement kDocument(u"tbdocums", {{u"typedoc", conversion::ValueKind::kNumber},
                                                                 {u"idout", conversion::ValueKind::kText},
                                                                 {u"name", conversion::ValueKind::kText},
                                                                 {u"dt", conversion::ValueKind::kDateTime},
                                                                 {u"idobject1", conversion::ValueKind::kText},
                                                                 {u"idobject2", conversion::ValueKind::kText}});

struct CaughtDatabaseError {
  std::u16string message;
  conversion::Rejection kind = conversion::Rejection::kOther;
};

// The DatabaseError that `work` throws; a failure of the test when it throws none.
inline CaughtDatabaseError DatabaseErrorOf(const std::function<void()>& work) {
  try {
    work();
  } catch (const conversion::DatabaseError& e) {
    return {e.message(), e.kind()};
  }
  ADD_FAILURE() << "no error";
  return {};
}

}  // namespace kestrel::testing
