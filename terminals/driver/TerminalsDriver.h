#pragma once
// The driver object as the library of connected equipment sees it, without COM: both method sets
// of the standard, each answering true or false, a false always with a Russian text for
// GetLastError and never an exception. One object serves several devices, each by the DeviceID
// that Open or ConnectEquipment gave.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "terminals/driver/DeviceWork.h"
#include "terminals/driver/DriverDescription.h"
#include "terminals/driver/DriverParameters.h"
#include "terminals/driver/UploadSession.h"
#include "terminals/driver/GoodsExchangeFile.h"

namespace terminals::driver {

// What the last call failed for; GetLastError answers it as its code.
enum class DriverErrorKind {
  None = 0,
  InvalidXml = 1,        // a document the driver could not read
  InvalidParameter = 2,  // a parameter value or the equipment type was refused
  UnknownDevice = 3,     // no open device has this DeviceID
  PacketOrder = 4,       // upload packets out of order
  NotSupported = 5,      // the terminal kind cannot do this
  DeviceFailed = 6,      // the work on the device failed
  Internal = 7,          // an unexpected failure inside the driver
};

class TerminalsDriver {
 public:
  TerminalsDriver(DeviceWork& work, DescriptionFacts facts, AnsiCodec codec = {});

  long GetInterfaceRevision() const { return kInterfaceRevision; }
  bool GetDescription(std::u16string& xml);
  long GetLastError(std::u16string& description) const;
  std::u16string GetVersion() const { return facts_.version; }

  // Up to revision 4002: parameters one by one, then Open; DeviceTest uses them without Open.
  bool SetParameter(std::u16string_view name, const ParameterValue& value);
  bool GetParameters(std::u16string& xml);
  bool Open(std::u16string& device_id);
  bool Close(std::u16string_view device_id);
  bool DeviceTest(std::u16string& description, std::u16string& demo_mode);

  // Above revision 4002: the connection parameters as one packet.
  bool EquipmentParameters(std::u16string_view equipment_type, std::u16string& xml);
  bool ConnectEquipment(std::u16string& device_id, std::u16string_view equipment_type,
                        std::u16string_view connection_parameters);
  bool DisconnectEquipment(std::u16string_view device_id);
  bool EquipmentTest(std::u16string_view equipment_type, std::u16string_view connection_parameters,
                     std::u16string& description, std::u16string& demo_mode);

  bool GetAdditionalActions(std::u16string& xml);
  bool DoAdditionalAction(std::u16string_view action_name);

  bool UploadTable(std::u16string_view device_id, std::u16string_view goods_table, std::u16string_view package_status);
  bool DownloadTable(std::u16string_view device_id, std::u16string& table);
  bool ClearTable(std::u16string_view device_id);

  // A call whose arguments could not be read as it needs them: false, with `text` for GetLastError.
  bool RefuseArgument(std::u16string text) { return Fail(DriverErrorKind::InvalidParameter, std::move(text)); }

  DriverErrorKind LastErrorKind() const { return error_kind_; }
  std::size_t OpenDevices() const { return devices_.size(); }

 private:
  struct Device {
    DriverSettings settings;
    UploadSession upload;
  };

  bool Fail(DriverErrorKind kind, std::u16string text);
  bool Succeed();
  template <typename Body>
  bool Guarded(Body body);
  bool CheckEquipmentType(std::u16string_view equipment_type);
  Device* FindDevice(std::u16string_view device_id);
  std::u16string AddDevice(const DriverSettings& settings);
  bool RemoveDevice(std::u16string_view device_id);
  bool Send(Device& device, const GoodsPacket& table);

  DeviceWork& work_;
  DescriptionFacts facts_;
  AnsiCodec codec_;
  // What SetParameter gathered for the next Open or DeviceTest, which start the next set afresh
  // from the defaults; a refused value is kept to refuse that Open too.
  DriverSettings pending_;
  std::optional<std::u16string> pending_refusal_;
  std::map<std::u16string, Device, std::less<>> devices_;
  std::uint32_t next_device_ = 1;
  DriverErrorKind error_kind_ = DriverErrorKind::None;
  std::u16string error_text_;
};

}  // namespace terminals::driver
