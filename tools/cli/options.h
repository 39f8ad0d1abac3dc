// The command line of quor: a command, options in the manner of zstd and xz,
// and input files.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace quor_tool {

enum class Command { Compress, Decompress, Test, List, Inspect };

// How decompression writes values: as the file says (text when it was made
// from text), or as the user insists.
enum class ValueFormat { AsRecorded, Text, Words };

struct Options {
    Command command = Command::Compress;
    std::vector<std::string> files;  // "-" is standard input; none means standard input
    std::string output;              // -o FILE; "-" is standard output
    bool toStdout = false;           // -c
    bool force = false;              // -f
    bool removeSources = false;      // --rm
    ValueFormat format = ValueFormat::AsRecorded;  // --text, --binary
    std::uint32_t blockValues = 0;   // -B; 0 is the default size
    unsigned threads = 1;            // -T; 0 is one a core
    int verbosity = 1;               // -q lowers it, -v raises it; 0 shows errors only
    bool help = false;
    bool version = false;
};

// A command line that cannot be run; the text says why.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses argv[1 .. argc-1]. Throws UsageError.
Options ParseOptions(int argc, const char* const* argv);

// The worker threads -T asks for: 0 is one a core.
unsigned WorkerThreads(const Options& options);

// The text of --help.
const char* UsageText();

}  // namespace quor_tool
