// quor: compresses arrays of unsigned 32-bit integers into files of blocks,
// restores, checks, lists and inspects them, through the library's public C
// interface.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "codec.h"
#include "commands.h"
#include "file_io.h"
#include "options.h"

#ifndef QUOR_VERSION
#error "QUOR_VERSION must hold the library's version"
#endif

namespace {

// Scripts rely on these two values; the help text states them as well.
constexpr int kFailed = 1;
constexpr int kBadCommandLine = 2;

// What went to standard output through the C library (the listing, --help,
// --version) is flushed and checked: output lost on a full disk or a closed
// pipe is a failure.
int StdoutStatus(int status)
{
    // The flush brings out an error still waiting in the buffer, and ferror one from an earlier
    // write that a clean flush would hide. Otherwise the caller's status passes through.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
    std::fprintf(stderr, "quor: (stdout): cannot write: %s\n", std::strerror(errno));
    return kFailed;
}

void Run(const quor_tool::Options& o, const std::string& path, bool first)
{
    switch (o.command) {
    case quor_tool::Command::Compress: quor_tool::Compress(o, path); break;
    case quor_tool::Command::Decompress:
    // Test shares the decompression path; Decompress looks at the command itself to leave out the
    // output.
    case quor_tool::Command::Test: quor_tool::Decompress(o, path); break;
    case quor_tool::Command::List: quor_tool::List(o, path, first); break;
    case quor_tool::Command::Inspect: quor_tool::Inspect(o, path); break;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments = quor_tool::Arguments(argc, argv);
    std::vector<const char*> pointers;
    // The pointers borrow from the strings in arguments, which is const and outlives the parsing.
    for (const std::string& a : arguments) pointers.push_back(a.c_str());
    quor_tool::Options options;
    try {
        options = quor_tool::ParseOptions(static_cast<int>(pointers.size()), pointers.data());
    } catch (const quor_tool::UsageError& e) {
        std::fprintf(stderr, "quor: %s\nTry 'quor --help' for more information.\n", e.what());
        return kBadCommandLine;
    }
    // Help comes before version if both are given, and either ends the program before an input is
    // opened.
    if (options.help) {
        std::fputs(quor_tool::UsageText(), stdout);
        return StdoutStatus(0);
    }
    if (options.version) {
        std::printf("quor %s\n%s, identity %s\n", QUOR_VERSION, quor_tool::Codec::Description().c_str(),
                    quor_tool::Codec::Identity().c_str());
        return StdoutStatus(0);
    }

    quor_tool::PrepareStandardStreams();
    // Set up before the first command runs, as that may already create an output.
    quor_tool::RemoveUnfinishedOutputOnSignals();
    // No file means standard input, which the commands know as "-".
    if (options.files.empty()) options.files.push_back("-");
    int failures = 0;
    bool first = true;
    // A failing file is reported and counted, and the loop goes on: with three files and one bad,
    // two are still processed and the exit status is 1.
    for (const std::string& path : options.files) {
        const std::string name = path == "-" ? "(stdin)" : path;
        try {
            Run(options, path, first);
        } catch (const quor_tool::ToolError& e) {
            // ToolError messages name their file already; the handlers below have to add the name.
            std::fprintf(stderr, "quor: %s\n", e.what());
            ++failures;
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "quor: %s: out of memory\n", name.c_str());
            ++failures;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "quor: %s: %s\n", name.c_str(), e.what());
            ++failures;
        }
        first = false;
    }
    return StdoutStatus(failures == 0 ? 0 : kFailed);
}
