#pragma once
// FNV-1a, 64 bits: the fingerprints of a sweep's inputs and the checksums of its shard
// files. It tells a changed or damaged file from the one written, not a forger from
// an honest writer.

#include <cstdint>
#include <string>
#include <string_view>

namespace sweep {

std::uint64_t fnv1a64(std::string_view text);
// The same as 16 lower-case hexadecimal digits.
std::string fnv1a64Hex(std::string_view text);

}  // namespace sweep
