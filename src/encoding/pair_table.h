#pragma once

// The detector's pair table, written at build time by tools/gen_pair_table.cpp
// from the Russian model and the single-byte tables: for every byte pair
// (first << 8 | second), the model's cost of the second byte after the
// first in each single-byte encoding, lane k (bits 8k..8k+7) for entry k of
// the encoding table.  256 KiB that no process builds for itself.

#include <cstdint>

namespace talver {

extern const std::uint32_t kPairLanes[256 * 256];

}  // namespace talver
