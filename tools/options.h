// The command line of quor: a command, options in the manner of zstd and xz,
// and input files.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace quor_tool {

enum class Command { Compress, Decompress, Inspect };

struct Options {
    Command command = Command::Compress;
    std::vector<std::string> files;  // "-" is standard input; none means standard input
    std::string output;              // -o FILE; "-" is standard output
    bool toStdout = false;           // -c
    bool force = false;              // -f
    bool text = false;               // --text: decimal numbers instead of little-endian words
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

// The text of --help.
const char* UsageText();

}  // namespace quor_tool
