#pragma once
// What the component makes of the communication control's failures: which creation results mean
// that the control is not installed, and the Russian texts of every failure.
#include <cstdint>
#include <string>
#include <string_view>

#include "terminals/exchange/Error.h"

namespace terminals {

// Creation results that mean the control is not installed or not registered.
inline constexpr std::uint32_t kClassNotRegistered = 0x80040154;  // REGDB_E_CLASSNOTREG
inline constexpr std::uint32_t kRegistryUnreadable = 0x80040150;  // REGDB_E_READREGDB
inline constexpr std::uint32_t kServerDllNotFound = 0x800401F8;   // CO_E_DLLNOTFOUND
inline constexpr std::uint32_t kModuleNotFound = 0x8007007E;      // ERROR_MOD_NOT_FOUND as an HRESULT
inline constexpr std::uint32_t kFileNotFound = 0x80070002;        // ERROR_FILE_NOT_FOUND as an HRESULT

bool MeansNotInstalled(std::uint32_t hresult);

// "0x80040154": how a result code shows in a text.
std::u16string HresultText(std::uint32_t hresult);

// The creation failed with `hresult` (or gave no object while reporting success).
Error CreationFailure(std::uint32_t hresult);
// The control describes no events, or not the two the component listens to.
Error NoEventDescription();
Error NoProgressOrStatusEvents();
// Its connection point could not be found or would not take the component's sink.
Error EventConnectionFailure(std::uint32_t hresult);
// The installed version lacks a method.
Error MissingMethod(std::u16string_view method, std::uint32_t hresult);
// A call failed: the control's own description when it gave one, else the result code.
Error CallFailure(std::u16string_view method, std::u16string_view description, std::uint32_t hresult);

// --- a 64-bit process reaches the control through a 32-bit helper of its own -------------------

// The helper's file name; it lies beside the component or in the exchange folder.
inline constexpr char16_t kControlHostProgram[] = u"ControlHost32.exe";
// No helper where it should lie: the 64-bit component cannot reach the control without it.
Error ControlHostMissing(std::u16string_view looked_in);
// The helper did not start, or ended before it took its ends of the link.
Error ControlHostNotStarted(std::uint32_t code);
// Why a link to the helper broke.
enum class LinkLoss { Ended, Silent, Garbled };
// The helper ended, stopped answering, or sent what is no message of the link (ErrorKind::LinkLost).
Error LinkLost(LinkLoss why);

}  // namespace terminals
