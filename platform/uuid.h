// New GUIDs. Windows' UuidCreate makes random (version 4) GUIDs; so does
// this layer, from the system's cryptographic random source.
#ifndef VXBASE_PLATFORM_UUID_H
#define VXBASE_PLATFORM_UUID_H

#include "platform/status.h"
#include "platform/win_types.h"

namespace vx::platform {

// Fills `guid` with 122 random bits and the version 4 / RFC 4122 variant
// bits, in the fields where UuidCreate puts them (the high nibble of Data3
// is 4, the two high bits of Data4[0] are 10). On failure `guid` is
// unchanged.
Status CreateRandomGuid(GUID* guid);

}  // namespace vx::platform

#endif
