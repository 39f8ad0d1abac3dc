// The one check of a block read from a file, shared by decompress, test and
// inspect: the library decompresses it (and when it refuses, the inspector
// says why), the count it holds is compared with the record's, the values
// become words, and their checksum is compared with the record's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codec.h"
#include "container_format.h"

namespace quor_tool {

enum class BlockVerdict {
    Sound,
    Malformed,      // the inspector finds the block malformed; malformed says how
    Refused,        // the library refuses a block the inspector finds sound (out of memory)
    WrongCount,     // the block holds count values, not the record's
    WrongChecksum,  // the values do not match the record's checksum
};

struct CheckedBlock {
    BlockVerdict verdict = BlockVerdict::Sound;
    std::string malformed;                // "malformed block: WHY"
    std::uint32_t count = 0;              // values the block holds
    const std::uint8_t* words = nullptr;  // the values as little-endian words, when sound
    std::vector<std::uint8_t> copy;       // the words, when they cannot stay where they are
};

// payload is a coded block, or stored words when the record says so; a bare
// block has no record (null), so no count or checksum to compare. With
// borrow set the words may stay in the codec's buffer until its next call.
void CheckBlock(Codec& codec, const BlockRecord* record, const std::vector<std::uint8_t>& payload, bool borrow,
                CheckedBlock& out);

// What is wrong with a block of a file that is not sound, as -d and -t say
// it after "NAME: damaged: WHERE: "; offset is the block's in the input.
// Refused has no such text: the library ran out of memory.
std::string DescribeDamage(const CheckedBlock& checked, const BlockRecord& record, std::uint64_t offset);

}  // namespace quor_tool
