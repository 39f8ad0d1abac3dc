// quor list: one line a file, under a heading before the first.
#include <cstdio>
#include <string>

#include "commands.h"
#include "container_format.h"
#include "file_io.h"
#include "stream_listing.h"
#include "terminal_guard.h"

namespace quor_tool {

void List(const Options& o, const std::string& path, bool first)
{
    Input input(path);
    RefuseBinaryFromTerminal(o, input);
    const Listing l = ListStream(input);
    // A checksum is shown only for a file of exactly one frame; a bare block shows a dash, and
    // other frame counts show "several".
    const std::string sum = l.bare ? "-" : l.frames == 1 ? HexChecksum(l.checksum) : "several";
    char ratio[32];
    // Original size over compressed size, so 4000 bytes held in 1000 print 4.000. A compressed
    // size of 0 prints 0.000 and avoids the division.
    std::snprintf(ratio, sizeof ratio, "%.3f",
                  l.compressed == 0 ? 0.0 : double(l.uncompressed) / double(l.compressed));
    char line[1024];
    if (first) {
        std::snprintf(line, sizeof line, "%6s %8s %12s %14s %14s %8s  %-16s  %-5s  %s\n", "frames", "blocks",
                      "values", "compressed", "uncompressed", "ratio", "checksum", "kind", "name");
        std::fputs(line, stdout);
    }
    // The column widths repeat those of the heading, so change both together. The temporary string
    // behind c_str() lives until the call returns.
    std::snprintf(line, sizeof line, "%6s %8llu %12llu %14llu %14llu %8s  %-16s  %-5s  %s\n",
                  l.bare ? "-" : std::to_string(l.frames).c_str(), static_cast<unsigned long long>(l.blocks),
                  static_cast<unsigned long long>(l.values), static_cast<unsigned long long>(l.compressed),
                  static_cast<unsigned long long>(l.uncompressed), ratio, sum.c_str(), l.kind.c_str(),
                  input.Name().c_str());
    std::fputs(line, stdout);
}

}  // namespace quor_tool
