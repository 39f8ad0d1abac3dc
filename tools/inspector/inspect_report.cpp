/*
 * Turns a finished BlockReport and the library's verdict on the same bytes into the text printed
 * for a block. FormatReport writes the summary line and the library row; Body fills in the rows
 * between them and leaves out those whose fields were not read because reading stopped early. The
 * columns line up only through the widths in the format strings, so a change to one row layout has
 * to be made in the others too. Nothing here reads the block or keeps state between calls.
 */
#include "inspect_report.h"

#include <cstdarg>
#include <cstdio>

namespace quor_tool {

namespace {

constexpr std::uint32_t kMagic = format::BlockMagic;

// The attribute lets the compiler check the arguments from the second on against the format
// string. It sits on a declaration of its own because GCC does not take it in this place on a
// definition.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    // vsnprintf cuts longer results to 511 characters. The file name has no such bound, so
    // FormatReport joins it with + instead of passing it through here.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

std::string Row(const char* label, const std::string& text) { return Format("  %-15s %s\n", label, text.c_str()); }

std::string Magnitudes(std::uint32_t classIndex)
{
    const ClassInfo& c = kClasses[classIndex];
    // The raw class must be handled before the shift below, since shifting a 32-bit one by 32 is
    // undefined. A coded class of width w covers 2^w magnitudes from its base: width 4 and base 17
    // would read "17 to 32".
    if (c.width >= 32) return std::to_string(kRawFrom) + " and up, raw";
    if (c.width == 0) return "0";
    return Format("%u to %u", c.base, c.base + (1u << c.width) - 1);
}

std::string Share(std::uint64_t part, std::uint64_t whole)
{
    // A block without values would otherwise give 0/0 and print as nan. One code of eight gives
    // "12.5%".
    return whole == 0 ? "-" : Format("%.1f%%", 100.0 * double(part) / double(whole));
}

std::string ClassTable(const BlockReport& r)
{
    std::string text = Format("  %-15s %5s %6s %7s  %-20s %10s %7s\n", "classes", "class", "prefix", "payload",
                              "magnitudes", "codes", "share");
    // Class k is announced by a prefix of k + 1 bits, the reverse of the prefix - 1 in
    // InspectBlock. The shares are taken of all decoded values, aliased zeros included, so these
    // rows alone add up to less than 100% when such zeros occur.
    for (std::uint32_t k = 0; k < kClassCount; ++k) {
        const std::uint32_t payload = PayloadBits(k);
        text += Format("  %-15s %5u %6u %7u  %-20s %10llu %7s\n", "", k, k + 1, payload, Magnitudes(k).c_str(),
                       static_cast<unsigned long long>(r.codesByClass[k]), Share(r.codesByClass[k], r.decoded).c_str());
    }
    if (r.aliasedZeros > 0)
        text += Format("  %-15s %5s %6u %7u  %-20s %10llu %7s\n", "", "-", kClassCount + 1, 0u, "0 (no class; read as 0)",
                       static_cast<unsigned long long>(r.aliasedZeros), Share(r.aliasedZeros, r.decoded).c_str());
    return text;
}

// Everything but the first line and the library's verdict.
std::string Body(const BlockReport& r)
{
    std::string text;
    // With fewer than 8 bytes neither the magic nor the count was read; both still hold their
    // initial 0 and must not be shown as findings.
    if (r.fault == BlockFault::ShortHeader) return Row("stops", DescribeFault(r));

    text += Row("magic", r.magic == kMagic ? Format("0x%08x", r.magic)
                                           : Format("0x%08x, not 0x%08x (readers do not check it)", r.magic, kMagic));
    text += Row("header count", std::to_string(r.headerCount));
    // Both faults come before the first code, so there is no stream or class count to show.
    if (r.fault == BlockFault::NoTableLength || r.fault == BlockFault::TablePastEnd)
        return text + Row("stops", DescribeFault(r));

    // The subtraction cannot wrap: blocks shorter than 8 bytes have returned above.
    text += Row("stream", Format("%llu bytes from byte 8", static_cast<unsigned long long>(r.blockLength - 8)));
    text += Row("table header", Format("%u bytes, %s", r.tableLength,
                                       r.tableIsBuiltIn ? "the built-in table"
                                                        : "not the built-in table (readers skip it unread)"));
    // These are the two outcomes in which the end code was found, and only then are endCodeBit and
    // writerLength set.
    if (r.fault == BlockFault::None || r.fault == BlockFault::CountMismatch) {
        text += Row("decoded count", std::to_string(r.decoded) + " values before the end code at " +
                                         DescribePosition(r.endCodeBit));
        // Guards the divisions. A block of one raw value is 47 bytes long with a 41-bit code, so
        // it shows 376.00 and 41.00.
        if (r.decoded > 0)
            text += Row("bits per value", Format("%.2f for the whole block, %.2f for the value codes alone",
                                                 8.0 * double(r.blockLength) / double(r.decoded),
                                                 double(r.codedBits) / double(r.decoded)));
        if (r.blockLength == r.writerLength)
            text += Row("length", "as the writer makes it");
        else
            text += Row("length", Format("%llu bytes %s than the writer makes (%llu); readers ignore that",
                                         static_cast<unsigned long long>(r.blockLength > r.writerLength
                                                                             ? r.blockLength - r.writerLength
                                                                             : r.writerLength - r.blockLength),
                                         r.blockLength > r.writerLength ? "more" : "fewer",
                                         static_cast<unsigned long long>(r.writerLength)));
    } else {
        text += Row("decoded count", std::to_string(r.decoded) + " values before reading stopped");
    }
    text += ClassTable(r);
    if (r.fault != BlockFault::None) text += Row("stops", DescribeFault(r));
    return text;
}

}  // namespace

// The first line follows the inspector alone and the last row the library alone, so a disagreement
// between the two stays visible in the report.
std::string FormatReport(const std::string& name, const BlockReport& r, const LibraryVerdict& library)
{
    const std::string verdict =
        r.fault == BlockFault::None ? "a sound block of " + CountOf(r.decoded, "value") : "a malformed block";
    return name + ": " + std::to_string(r.blockLength) + " bytes, " + verdict + "\n" + Body(r) +
           Row("library", library.accepted ? "decompresses it to " + std::to_string(library.count) + " values"
                                           : "refuses it");
}

std::string FormatCode(const CodeRecord& code, std::uint32_t value)
{
    // The difference is stored modulo 2^32 and shown as signed, so 0xffffffff prints as -1, while
    // the value stays unsigned. The bits are prefix and payload together: 9 + 32 = 41 for a raw
    // code.
    return Format("  %-22s class %u, %2u bits, difference %11d, value %10u\n", DescribePosition(code.bit).c_str(),
                  code.classIndex, code.prefix + code.payloadBits, static_cast<std::int32_t>(code.difference),
                  value);
}

}  // namespace quor_tool
