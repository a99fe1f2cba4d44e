// GUID text: the compact 26-character form in which configured objects
// (engines, resources, catalog items) are identified in settings. It is the
// base32hex encoding (RFC 4648, lower case, no padding) of the GUID's 16
// bytes in their little-endian memory order: Data1, Data2 and Data3 low byte
// first, then Data4[0] to Data4[7].
#ifndef VXBASE_FOUNDATION_GUID_H
#define VXBASE_FOUNDATION_GUID_H

#include "foundation/vxstring.h"
#include "platform/export.h"
#include "platform/win_types.h"

// Writes the 26 characters of `guid`'s text and a NUL: `text` must have room
// for 27 bytes.
VX_EXPORT void EncodeGUID(char* text, const GUID& guid);

// Reads a GUID text without validating it: a character outside the alphabet
// "0123456789abcdefghijklmnopqrstuv" (upper case included) enters with the
// value 32 ('.' with 62) and its bits mix into its neighbours. Reading stops
// at a NUL before the 26th character; the missing characters count as 0. A
// null `text` gives the all-zero GUID.
VX_EXPORT void DecodeGUID(GUID& guid, const char* text);

// Fills `guid` with a new random GUID. Returns 0 even when the system's
// random source failed; `guid` is then unchanged.
VX_EXPORT LONG CreateGuid(GUID& guid);

// Assigns the text of a new random GUID to `text`. Returns 0, or E_FAIL
// (0x80004005) when no GUID could be made; `text` then holds the text of the
// all-zero GUID, 26 times "0".
VX_EXPORT LONG CreateEncodedGuid(vxstring& text);

#endif
