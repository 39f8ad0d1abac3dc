// quor: compresses arrays of unsigned 32-bit integers into blocks, restores
// them, and inspects blocks, through the library's public C interface.
#include <cstdio>
#include <exception>
#include <string>

#include "codec.h"
#include "commands.h"
#include "file_io.h"
#include "options.h"

#ifndef QUOR_VERSION
#error "QUOR_VERSION must hold the library's version"
#endif

namespace {

constexpr int kFailed = 1;
constexpr int kBadCommandLine = 2;

// Handles one input; failures leave it as exceptions, which main counts.
void Run(const quor_tool::Options& o, const std::string& path)
{
    switch (o.command) {
    case quor_tool::Command::Compress: quor_tool::Compress(o, path); break;
    case quor_tool::Command::Decompress: quor_tool::Decompress(o, path); break;
    case quor_tool::Command::Inspect: quor_tool::Inspect(o, path); break;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    quor_tool::Options options;
    try {
        options = quor_tool::ParseOptions(argc, argv);
    } catch (const quor_tool::UsageError& e) {
        // A bad command line ends the run with status 2 before any file is touched.
        std::fprintf(stderr, "quor: %s\nTry 'quor --help' for more information.\n", e.what());
        return kBadCommandLine;
    }
    // Help is tested first, so it wins when --version is given too.
    if (options.help) {
        std::fputs(quor_tool::UsageText(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("quor %s\n%s, identity %s\n", QUOR_VERSION, quor_tool::Codec::Description().c_str(),
                    quor_tool::Codec::Identity().c_str());
        return 0;
    }

    // Has to come before the first Run, which may already create an output.
    quor_tool::RemoveUnfinishedOutputOnSignals();
    if (options.files.empty()) options.files.push_back("-");
    int failures = 0;
    for (const std::string& path : options.files) {
        // The try block sits inside the loop so that one bad file does not stop the rest: if the
        // second of three fails, the third is still processed and the exit status is 1.
        try {
            Run(options, path);
        } catch (const quor_tool::ToolError& e) {
            std::fprintf(stderr, "quor: %s\n", e.what());
            ++failures;
        } catch (const std::exception& e) {  // in practice: out of memory
            // The text of a general exception does not name the input, so the path is added here.
            std::fprintf(stderr, "quor: %s: %s\n", path == "-" ? "(stdin)" : path.c_str(), e.what());
            ++failures;
        }
    }
    return failures == 0 ? 0 : kFailed;
}
