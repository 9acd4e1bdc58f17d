#pragma once
// The driver's own documents: its description (GetDescription) and its additional actions
// (GetAdditionalActions).
#include <string>
#include <vector>

namespace terminals::driver {

inline constexpr char16_t kEquipmentType[] = u"ТерминалСбораДанных";
// The interface revision the driver answers: both method sets are offered, the newer library
// uses EquipmentParameters/ConnectEquipment, the older one SetParameter/Open.
inline constexpr long kInterfaceRevision = 4007;

struct DescriptionFacts {
  std::u16string version;   // DriverVersion
  std::u16string log_path;  // LogPath: the component log
};
std::u16string DescriptionXml(const DescriptionFacts& facts);

enum class AdditionalAction { ShowLog, ShowBatchSettings };
struct ActionInfo {
  AdditionalAction action;
  std::u16string name;     // what DoAdditionalAction receives
  std::u16string caption;
};
const std::vector<ActionInfo>& AdditionalActions();
std::u16string AdditionalActionsXml();

}  // namespace terminals::driver
