// Small numeric routines for plug-in code: a non-finite test on doubles and
// the bit shifts of the BinaryShift module. They touch no host object.
#pragma once

#include <cstdint>

#include "host/types.h"

namespace support {

// True for NaN and for both infinities: the exponent field (bits 20 to 30 of
// the upper 32 bits of the IEEE-754 pattern) is all ones.
bool IsNonFinite(double value);

// Shift the two's-complement bit pattern of a Byte (8 bits), Integer (16 bits)
// or Long (32 bits) variant; the result has the subtype of the value.
//  - A negative count shifts the other way (so LShift(v, -n) is RShift(v, n),
//    including the error source when the subtype is refused).
//  - A count of 0 returns the value unchanged, whatever its subtype.
//  - A count at least as large as the width gives 0 of the subtype.
//  - LShift drops the bits shifted out at the top; RShift is a logical shift
//    that fills with zeros.
//  - count == INT32_MIN cannot be negated; its magnitude exceeds every width,
//    so it is handled as the other shift by INT32_MAX: 0 of the subtype.
// Any other subtype with a nonzero count raises host::Error(kInvalidArg,
// "BinaryShift.LShift" / "BinaryShift.RShift", "wrong data type").
host::Variant LShift(const host::Variant& value, std::int32_t count);
host::Variant RShift(const host::Variant& value, std::int32_t count);

}  // namespace support
