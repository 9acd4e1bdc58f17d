#pragma once
// What the ADO engine decides, apart from COM: which failure codes and provider numbers make an
// integrity rejection, and how each value becomes a typed parameter. AdoDatabase_win only carries
// these between the automation objects and the database port.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "kestrel/conversion/Database.h"
#include "kestrel/conversion/Values.h"

namespace kestrel::conversion {

// ADO's numbers for the kinds of values and the way of running a statement.
inline constexpr long kAdVarWChar = 202, kAdNumeric = 131, kAdDBTimeStamp = 135;
inline constexpr long kAdParamInput = 1, kAdCmdText = 1, kAdExecuteNoRecords = 0x80;

// A failure code as COM reports it (HRESULT).
using FailureCode = std::int32_t;

// OLE DB's code for a row that breaks an integrity constraint (DB_E_INTEGRITYVIOLATION), which
// ADO hands on as the error's code.
inline constexpr FailureCode kIntegrityViolationCode = static_cast<FailureCode>(0x80040E2Fu);
// The provider's native number for a duplicate value in a unique index (SSCE_M_KEYDUPLICATE in its
// table of engine errors); the provider reports it with a plain failure code.
inline constexpr std::int32_t kKeyDuplicateNumber = 25016;

// One line of the classification: a failure code, a provider number, or both; an absent one
// matches any.
struct AdoRejectionRule {
  std::optional<FailureCode> code;
  std::optional<std::int32_t> native_number;
  Rejection kind;
};

// Failure codes of the system that the provider hands on for troubles of the file: the disk full
// (ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL, STG_E_MEDIUMFULL), no right to write (E_ACCESSDENIED,
// ERROR_WRITE_PROTECT, STG_E_ACCESSDENIED), the file held by another program (ERROR_SHARING_VIOLATION,
// ERROR_LOCK_VIOLATION, STG_E_SHAREVIOLATION, STG_E_LOCKVIOLATION).
inline constexpr FailureCode kDiskFullCode = static_cast<FailureCode>(0x80070070u);
inline constexpr FailureCode kHandleDiskFullCode = static_cast<FailureCode>(0x80070027u);
inline constexpr FailureCode kMediumFullCode = static_cast<FailureCode>(0x80030070u);
inline constexpr FailureCode kAccessDeniedCode = static_cast<FailureCode>(0x80070005u);
inline constexpr FailureCode kWriteProtectCode = static_cast<FailureCode>(0x80070013u);
inline constexpr FailureCode kStorageAccessDeniedCode = static_cast<FailureCode>(0x80030005u);
inline constexpr FailureCode kSharingViolationCode = static_cast<FailureCode>(0x80070020u);
inline constexpr FailureCode kLockViolationCode = static_cast<FailureCode>(0x80070021u);
inline constexpr FailureCode kStorageShareViolationCode = static_cast<FailureCode>(0x80030020u);
inline constexpr FailureCode kStorageLockViolationCode = static_cast<FailureCode>(0x80030021u);

inline constexpr AdoRejectionRule kAdoRejectionRules[] = {
    {kIntegrityViolationCode, std::nullopt, Rejection::kIntegrity},
    {std::nullopt, kKeyDuplicateNumber, Rejection::kIntegrity},
    {kDiskFullCode, std::nullopt, Rejection::kNoSpace},
    {kHandleDiskFullCode, std::nullopt, Rejection::kNoSpace},
    {kMediumFullCode, std::nullopt, Rejection::kNoSpace},
    {kAccessDeniedCode, std::nullopt, Rejection::kReadOnly},
    {kWriteProtectCode, std::nullopt, Rejection::kReadOnly},
    {kStorageAccessDeniedCode, std::nullopt, Rejection::kReadOnly},
    {kSharingViolationCode, std::nullopt, Rejection::kBusy},
    {kLockViolationCode, std::nullopt, Rejection::kBusy},
    {kStorageShareViolationCode, std::nullopt, Rejection::kBusy},
    {kStorageLockViolationCode, std::nullopt, Rejection::kBusy},
};

// The kind of a failure from the code the call failed with (0 when the failure did not come from
// the provider) and the native numbers in the connection's Errors collection: the first rule that
// matches, kOther when none does.
Rejection KindOfAdoFailure(FailureCode code, std::span<const std::int32_t> native_numbers);

// The widest text parameter of the provider.
inline constexpr long kAdoTextSize = 4000;

// A parameter as it is made once for its prepared statement.
struct AdoParameterType {
  long type;  // kAdVarWChar, kAdNumeric or kAdDBTimeStamp
  long size;  // kAdoTextSize for texts, 0 otherwise
};

AdoParameterType AdoParameterTypeOf(ValueKind kind);

// What one value sets on its parameter.
struct AdoText {
  std::u16string_view text;
  std::optional<long> widened_size;  // set for a text longer than the parameter: its own length
};
struct AdoNumber {
  Decimal number;
  long precision;      // significant digits, at least 1
  std::uint8_t scale;  // digits after the point
};
struct AdoDate {
  double ole_date;
};
using AdoValue = std::variant<AdoText, AdoNumber, AdoDate>;

// Throws DatabaseError for a number or date that does not parse: the provider never sees it.
AdoValue AdoValueOf(const Column& column, std::u16string_view value);

}  // namespace kestrel::conversion
