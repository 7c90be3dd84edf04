// Who a resource belongs to: a loaded module, by its id, or the firmware itself.
#pragma once

namespace fw {

using ModuleId = int;
constexpr ModuleId kFirmware = 0;

}  // namespace fw
