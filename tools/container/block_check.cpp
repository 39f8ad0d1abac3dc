/*
 * Turns a payload into a verdict and a pointer to its values as little-endian words, to be read
 * only when the verdict is Sound. Stored payloads skip the codec; the inspector runs only after
 * the codec has refused a block, to tell damage from lack of memory.
 */
#include "block_check.h"

#include "block_inspector.h"
#include "checksum.h"
#include "value_words.h"

namespace quor_tool {

void CheckBlock(Codec& codec, const BlockRecord* record, const std::vector<std::uint8_t>& payload, bool borrow,
                CheckedBlock& out)
{
    // The caller may pass an object still holding an earlier block's result, so it is reset first.
    out.verdict = BlockVerdict::Sound;
    out.malformed.clear();
    out.words = nullptr;
    if (record != nullptr && record->kind == RecordKind::Stored) {
        // Points into payload, which must outlive the use of words and hold 4 * count bytes;
        // ReadBlockRecord accepts no stored record of another length.
        out.words = payload.data();
        out.count = record->count;
    } else {
        const std::uint32_t* values = nullptr;
        std::uint32_t count = 0;
        if (!codec.Decompress(payload.data(), payload.size(), &values, &count)) {
            const BlockReport report = InspectBlock(payload.data(), payload.size());
            out.verdict = report.fault != BlockFault::None ? BlockVerdict::Malformed : BlockVerdict::Refused;
            if (report.fault != BlockFault::None) out.malformed = "malformed block: " + DescribeFault(report);
            return;
        }
        out.count = count;
        if (record != nullptr && count != record->count) {
            out.verdict = BlockVerdict::WrongCount;
            return;
        }
        // On a little-endian machine the decoded integers already are the words. Without borrow
        // they are copied, as the codec's next call may overwrite them.
        if (kLittleEndian && borrow) {
            out.words = reinterpret_cast<const std::uint8_t*>(values);
        } else {
            out.copy.resize(4 * std::size_t(count));
            ValuesToWords(values, count, out.copy.data());
            out.words = out.copy.data();
        }
    }
    if (record != nullptr && ChecksumOfWords(out.words, 4 * std::size_t(out.count)) != record->checksum)
        out.verdict = BlockVerdict::WrongChecksum;
}

std::string DescribeDamage(const CheckedBlock& c, const BlockRecord& record, std::uint64_t offset)
{
    switch (c.verdict) {
    // The inspector counts bytes from the block's start.
    case BlockVerdict::Malformed: return "the block at byte " + std::to_string(offset) + " is a " + c.malformed;
    case BlockVerdict::WrongCount:
        return "the block holds " + CountOf(c.count, "value") + ", its record says " + std::to_string(record.count);
    case BlockVerdict::WrongChecksum: return "the values do not match their checksum";
    case BlockVerdict::Sound:
    case BlockVerdict::Refused: break;
    }
    // Sound and Refused have no damage to describe.
    return "";
}

}  // namespace quor_tool
