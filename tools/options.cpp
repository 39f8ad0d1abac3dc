/*
 * Turns the argument vector into an Options value and holds the help text. ParseOptions goes
 * through the arguments once from left to right and hands options to ParseLong or ParseShort,
 * which share its index i and move it on when an option takes the next argument as its value.
 * Later options override earlier ones, and combinations are checked only after the last argument,
 * so order does not matter to those checks. Bad input leaves as a UsageError and no Options are
 * returned.
 */
#include "options.h"

#include <cstring>

namespace quor_tool {

namespace {

// Leaves command as it was when the word matches none of the three exactly; the caller then treats
// the word as a file or an option.
bool ParseCommandWord(const std::string& word, Command& command)
{
    if (word == "compress") command = Command::Compress;
    else if (word == "decompress") command = Command::Decompress;
    else if (word == "inspect") command = Command::Inspect;
    else return false;
    return true;
}

// Long options; --output=FILE and --output FILE are both accepted.
void ParseLong(const std::string& arg, int& i, int argc, const char* const* argv, Options& o)
{
    const std::string::size_type eq = arg.find('=');
    // Cuts off the two dashes and any value: in "--output=a.quor" the = is at index 8, so 6
    // characters from index 2 give "output".
    const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
    if (name == "output") {
        // Only the first = separates, so "--output=a=b" names the file "a=b". Without an =, the
        // next argument is taken whatever it looks like, and ++i keeps ParseOptions from reading
        // it again.
        if (eq != std::string::npos) o.output = arg.substr(eq + 1);
        else if (i + 1 < argc) o.output = argv[++i];
        else throw UsageError("option --output needs a file name");
        // An empty name must not get through, because ParseOptions takes an empty output to mean
        // that the option was not given.
        if (o.output.empty()) throw UsageError("option --output needs a file name");
        return;
    }
    // From here on no option has a value. The test precedes the name lookup, so an unknown name
    // with an = gets this message as well.
    if (eq != std::string::npos) throw UsageError("option --" + name + " takes no value");
    // Names must match in full; abbreviations are unknown options. The last command given wins, so
    // "compress --inspect" inspects.
    if (name == "compress") o.command = Command::Compress;
    else if (name == "decompress") o.command = Command::Decompress;
    else if (name == "inspect" || name == "list") o.command = Command::Inspect;
    else if (name == "stdout") o.toStdout = true;
    else if (name == "force") o.force = true;
    else if (name == "keep") {}
    else if (name == "text") o.text = true;
    else if (name == "quiet") o.verbosity = o.verbosity > 0 ? o.verbosity - 1 : 0;
    else if (name == "verbose") ++o.verbosity;
    else if (name == "help") o.help = true;
    else if (name == "version") o.version = true;
    else throw UsageError("unknown option '" + arg + "'");
}

// Short options may be grouped (-dcf); -o takes the rest of its word or the
// next argument.
void ParseShort(const std::string& arg, int& i, int argc, const char* const* argv, Options& o)
{
    // Starts at 1 to skip the dash. The letters act in order, as if each had been given by itself.
    for (std::size_t k = 1; k < arg.size(); ++k) {
        switch (arg[k]) {
        case 'z': o.command = Command::Compress; break;
        case 'd': o.command = Command::Decompress; break;
        case 'l': o.command = Command::Inspect; break;
        case 'c': o.toStdout = true; break;
        case 'f': o.force = true; break;
        case 'k': break;  // sources are always kept
        // Stops at 0, so the order counts: from 0, -qv ends at 1 but -vq at 0.
        case 'q': o.verbosity = o.verbosity > 0 ? o.verbosity - 1 : 0; break;
        case 'v': ++o.verbosity; break;
        case 'h': o.help = true; break;
        case 'V': o.version = true; break;
        // Ends the group, since everything after the letter is the file name: -co out sets both
        // options, while -ofc writes to a file called "fc".
        case 'o':
            if (k + 1 < arg.size()) o.output = arg.substr(k + 1);
            else if (i + 1 < argc) o.output = argv[++i];
            else throw UsageError("option -o needs a file name");
            if (o.output.empty()) throw UsageError("option -o needs a file name");
            return;
        default:
            throw UsageError(std::string("unknown option '-") + arg[k] + "'");
        }
    }
}

}  // namespace

Options ParseOptions(int argc, const char* const* argv)
{
    Options o;
    int i = 1;
    // A command word counts only as the first argument; anywhere else it is a file name. A file
    // called "compress" can therefore be given as "quor -- compress".
    if (i < argc && ParseCommandWord(argv[i], o.command)) ++i;
    bool optionsEnded = false;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        // A lone dash is a file, standing for standard input, and so is everything after "--". The
        // exact "--" has to be tested before the two-character comparison, which it would also
        // match.
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') o.files.push_back(arg);
        else if (arg == "--") optionsEnded = true;
        else if (arg.compare(0, 2, "--") == 0) ParseLong(arg, i, argc, argv, o);
        else ParseShort(arg, i, argc, argv, o);
    }
    // Returns before the checks below, so that help is shown even with options that exclude each
    // other. An unknown option has already thrown by now.
    if (o.help || o.version) return o;
    if (!o.output.empty() && o.toStdout) throw UsageError("-o and -c exclude each other");
    // An empty list passes: main then adds "-", which makes one input.
    if (!o.output.empty() && o.files.size() > 1)
        throw UsageError("-o takes one input file, not " + std::to_string(o.files.size()));
    if (!o.output.empty() && o.command == Command::Inspect)
        throw UsageError("inspect writes its report to standard output; -o does not apply");
    // Only compress is refused here. Decompress and inspect may send the results of several inputs
    // to standard output one after another.
    if (o.toStdout && o.files.size() > 1 && o.command == Command::Compress)
        throw UsageError("-c with several inputs would join their blocks into one unreadable stream");
    return o;
}

const char* UsageText()
{
    // One string literal in static storage, so the caller frees nothing. main prints it with
    // fputs, where a percent sign would need no escaping. Defaults and limits stated in it are
    // plain text and have to be kept in step with the code by hand.
    return "Usage: quor [COMMAND] [OPTIONS] [FILE...]\n"
           "Compresses arrays of unsigned 32-bit integers into blocks of the Variable VLI\n"
           "compressor, restores them, and inspects blocks. With no FILE, or when FILE is -,\n"
           "reads standard input and writes standard output.\n"
           "\n"
           "Commands:\n"
           "  compress   (-z, the default) values to a block: FILE -> FILE.quor\n"
           "  decompress (-d) a block to values: FILE.quor -> FILE\n"
           "  inspect    (-l) header, stream, bits per value and classes of each block,\n"
           "             or where and why decoding stops; exit status 1 for a bad block\n"
           "\n"
           "Options:\n"
           "  -o, --output FILE  write to FILE (one input only)\n"
           "  -c, --stdout       write to standard output\n"
           "  -f, --force        overwrite existing files; allow binary data to or from a terminal\n"
           "  -k, --keep         keep input files (always done)\n"
           "      --text         values as decimal text: compress reads whitespace-separated\n"
           "                     numbers, decompress writes one number a line\n"
           "  -q, --quiet        print errors only\n"
           "  -v, --verbose      print a summary for every file; inspect lists every code\n"
           "  -h, --help         print this help\n"
           "  -V, --version      print the version\n"
           "  --                 end of options: later arguments are files\n"
           "\n"
           "Values are little-endian 32-bit words unless --text is given. One block holds\n"
           "at most 52377643 values. Outputs are written to a temporary file that replaces\n"
           "the target only when complete; existing files are kept unless -f is given.\n"
           "Exit status: 0 on success, 1 when any file failed, 2 for a bad command line.\n";
}

}  // namespace quor_tool
