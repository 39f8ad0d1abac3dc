/*
 * Turns the command line into one Options value, or throws UsageError with a message for the user.
 * Parser walks the arguments once from left to right, fills in its Options, and passes each
 * request for a command to CommandChoice, which holds them to a single one. Numbers go through
 * ParseCount and are then checked against the range of their option. Rules about combinations wait
 * until ParseOptions has the whole line, so the order of the options does not matter to them. A
 * thread count of 0 stays in the result until WorkerThreads resolves it.
 */
#include "options.h"

#include <cstring>
#include <thread>

#include "quor_compressor.h"

namespace quor_tool {

namespace {

// The switch has no default, so compilers can warn when a new command lacks a name here.
const char* CommandName(Command c)
{
    switch (c) {
    case Command::Compress: return "compress";
    case Command::Decompress: return "decompress";
    case Command::Test: return "test";
    case Command::List: return "list";
    case Command::Inspect: return "inspect";
    }
    return "";
}

// Collects the command from command words and options; two different ones
// are an error (-d -t too: one writes values, the other does not).
class CommandChoice {
public:
    // Asking for the same command twice is fine, as in "-d --decompress"; "-z -d" throws and
    // quotes both as they were typed.
    void Set(Command c, const std::string& spelled)
    {
        // Without set_, a lone -d would clash with the Compress that command_ starts with.
        if (set_ && c != command_)
            throw UsageError("'" + spelled_ + "' and '" + spelled + "' ask for different commands (" +
                             CommandName(command_) + ", " + CommandName(c) + ")");
        set_ = true;
        command_ = c;
        spelled_ = spelled;
    }
    Command Get() const { return command_; }

private:
    bool set_ = false;
    // The result of Get when the command line names no command, so compressing is the default.
    Command command_ = Command::Compress;
    std::string spelled_;
};

// Writes to command only when the word matches. After a false result the caller's variable is
// unchanged and may still be uninitialized.
bool IsCommandWord(const std::string& word, Command& command)
{
    if (word == "compress") command = Command::Compress;
    else if (word == "decompress") command = Command::Decompress;
    else if (word == "test") command = Command::Test;
    else if (word == "list") command = Command::List;
    else if (word == "inspect") command = Command::Inspect;
    else return false;
    return true;
}

// A count with an optional K (x 1024) or M (x 1048576) suffix, also
// written Ki, KiB or KB (and so for M), as zstd and xz take them.
std::uint64_t ParseCount(const std::string& text, const std::string& option)
{
    std::uint64_t value = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + std::uint64_t(text[i] - '0');
        // Checked after each digit, so value is at most 4294967295 before the next step, and ten
        // times that plus 9 fits easily in 64 bits.
        if (value > UINT32_MAX) throw UsageError("option " + option + ": '" + text + "' is too large");
    }
    // Catches text that does not start with a digit, such as "K", "-1" or an empty string.
    if (i == 0) throw UsageError("option " + option + " needs a number, not '" + text + "'");
    const std::string suffix = text.substr(i);
    // What follows the first letter of the suffix: "KiB" leaves "iB", and "K" leaves nothing.
    const std::string unit = suffix.empty() ? "" : suffix.substr(1);
    const bool binary = unit.empty() || unit == "i" || unit == "iB" || unit == "B";
    // For an empty suffix, suffix[0] is the null character, which matches neither letter, so the
    // number stays as it is. "2K" gives 2048, while "128B" has no K or M in front and is refused.
    // The result can exceed 32 bits, so callers check the range before narrowing it.
    if (binary && (suffix[0] == 'K' || suffix[0] == 'k')) value <<= 10;
    else if (binary && (suffix[0] == 'M' || suffix[0] == 'm')) value <<= 20;
    else if (!suffix.empty()) throw UsageError("option " + option + " needs a number, not '" + text + "'");
    return value;
}

std::uint32_t ParseBlockValues(const std::string& text, const std::string& option)
{
    const std::uint64_t n = ParseCount(text, option);
    // Checked on the 64-bit number: "4096M" is 4294967296, which would turn into 0 if narrowed
    // first. Refusing 0 keeps it free to mean that no size was given.
    if (n < 1 || n > QUOR_COMPRESSOR_MAX_COUNT)
        throw UsageError("option " + option + ": a block holds 1 to " + std::to_string(QUOR_COMPRESSOR_MAX_COUNT) +
                         " values, not " + text);
    return static_cast<std::uint32_t>(n);
}

unsigned ParseThreads(const std::string& text, const std::string& option)
{
    const std::uint64_t n = ParseCount(text, option);
    // 0 passes and stands for one thread a core. Suffixes work here too, so "1K" is 1024 and is
    // refused.
    if (n > 256) throw UsageError("option " + option + ": at most 256 threads, not " + text);
    return static_cast<unsigned>(n);
}

// The state of one pass over the arguments. Run and Value both move i, which is how an option
// takes up the argument after it. argv is borrowed and must outlive the parser.
struct Parser {
    Parser(int count, const char* const* arguments) : argc(count), argv(arguments) {}

    int argc;
    const char* const* argv;
    // Skips argv[0], the program's name.
    int i = 1;
    Options o;
    CommandChoice command;

    // The value of an option: the rest of its word, or the next argument.
    std::string Value(const std::string& rest, const std::string& option)
    {
        std::string value;
        if (!rest.empty()) value = rest;
        else if (i + 1 < argc) value = argv[++i];
        // The next argument is taken even if it starts with a dash: "-o -c" writes to a file named
        // -c. An empty argument and the end of the line both end up here.
        if (value.empty()) throw UsageError("option " + option + " needs a value");
        return value;
    }

    void Long(const std::string& arg)
    {
        // Splits at the first equals sign: in "--threads=4" it is at 9, so the name is the 7
        // characters from 2 on. Later ones belong to the value, so "--output=a=b" gives "a=b".
        const std::string::size_type eq = arg.find('=');
        const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
        const std::string rest = eq == std::string::npos ? "" : arg.substr(eq + 1);
        // Must come before Value, which would see an empty rest and take the next argument
        // instead.
        if (eq != std::string::npos && rest.empty()) throw UsageError("option --" + name + " needs a value");
        const std::string option = "--" + name;
        // Options with a value stand ahead of the test for a stray equals sign, and names after it
        // take none. A new option with a value belongs above that test. For --keep and --rm, or
        // --text and --binary, the last one given wins.
        if (name == "output") o.output = Value(rest, option);
        else if (name == "threads") o.threads = ParseThreads(Value(rest, option), option);
        else if (name == "block-size") o.blockValues = ParseBlockValues(Value(rest, option), option);
        else if (eq != std::string::npos) throw UsageError("option " + option + " takes no value");
        else if (name == "compress") command.Set(Command::Compress, arg);
        else if (name == "decompress" || name == "uncompress") command.Set(Command::Decompress, arg);
        else if (name == "test") command.Set(Command::Test, arg);
        else if (name == "list") command.Set(Command::List, arg);
        else if (name == "inspect") command.Set(Command::Inspect, arg);
        else if (name == "stdout") o.toStdout = true;
        else if (name == "force") o.force = true;
        else if (name == "keep") o.removeSources = false;
        else if (name == "rm") o.removeSources = true;
        else if (name == "text") o.format = ValueFormat::Text;
        else if (name == "binary") o.format = ValueFormat::Words;
        else if (name == "quiet") o.verbosity = o.verbosity > 0 ? o.verbosity - 1 : 0;
        else if (name == "verbose") ++o.verbosity;
        else if (name == "help") o.help = true;
        else if (name == "version") o.version = true;
        else throw UsageError("unknown option '" + arg + "'");
    }

    // Short options may be grouped (-dcf); options with a value take the rest
    // of their word or the next argument (-T2, -T 2).
    void Short(const std::string& arg)
    {
        for (std::size_t k = 1; k < arg.size(); ++k) {
            const std::string option = std::string("-") + arg[k];
            switch (arg[k]) {
            case 'z': command.Set(Command::Compress, option); break;
            case 'd': command.Set(Command::Decompress, option); break;
            case 't': command.Set(Command::Test, option); break;
            case 'l': command.Set(Command::List, option); break;
            case 'c': o.toStdout = true; break;
            case 'f': o.force = true; break;
            case 'k': o.removeSources = false; break;
            // Stops at 0, so further -q do nothing, and one -v after them raises the level to 1
            // again.
            case 'q': o.verbosity = o.verbosity > 0 ? o.verbosity - 1 : 0; break;
            case 'v': ++o.verbosity; break;
            case 'h': o.help = true; break;
            case 'V': o.version = true; break;
            // The return is needed because the rest of the word was the value: in "-cofile", c is
            // a flag and "file" is the output name. At the end of a word, substr(k + 1) is empty
            // and Value turns to the next argument.
            case 'o': o.output = Value(arg.substr(k + 1), option); return;
            case 'T': o.threads = ParseThreads(Value(arg.substr(k + 1), option), option); return;
            case 'B': o.blockValues = ParseBlockValues(Value(arg.substr(k + 1), option), option); return;
            default: throw UsageError("unknown option '" + option + "'");
            }
        }
    }

    void Run()
    {
        // Once "--" is seen, whatever follows is a file, even "-d" or "list".
        bool optionsEnded = false;
        for (; i < argc; ++i) {
            const std::string arg = argv[i];
            // Left unset on purpose: it is read only after IsCommandWord has returned true. In
            // "quor decompress test" no file has been seen yet, so "test" is a second command and
            // the two clash.
            Command word;
            // Before the first file a command word names the command:
            // "quor -f decompress a.quor". A file of that name is ./NAME.
            if (!optionsEnded && o.files.empty() && IsCommandWord(arg, word)) command.Set(word, arg);
            else if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') o.files.push_back(arg);
            else if (arg == "--") optionsEnded = true;
            else if (arg.compare(0, 2, "--") == 0) Long(arg);
            else Short(arg);
        }
        // Copied only after the walk, since a command option may follow the files.
        o.command = command.Get();
    }
};

}  // namespace

Options ParseOptions(int argc, const char* const* argv)
{
    Parser parser(argc, argv);
    parser.Run();
    Options& o = parser.o;
    // Help and version skip the rules below, so "--help -o a -c" still prints the help. An unknown
    // option has already thrown during the walk.
    if (o.help || o.version) return o;
    // Only these two commands produce an output file, which -o and --rm depend on.
    const bool writes = o.command == Command::Compress || o.command == Command::Decompress;
    if (!o.output.empty() && o.toStdout) throw UsageError("-o and -c exclude each other");
    // An empty file list passes: it stands for standard input, which is a single input.
    if (!o.output.empty() && o.files.size() > 1)
        throw UsageError("-o takes one input file, not " + std::to_string(o.files.size()));
    if (!o.output.empty() && !writes)
        throw UsageError(std::string(CommandName(o.command)) + " writes no file; -o does not apply");
    // "-o -" counts as standard output, just like -c. In these cases there is no finished file to
    // take the source's place.
    if (o.removeSources && (o.toStdout || o.output == "-" || !writes))
        throw UsageError("--rm removes a source only once its output file is complete; it does not apply here");
    return o;
}

unsigned WorkerThreads(const Options& o)
{
    if (o.threads > 0) return o.threads;
    // May return 0 when the number of cores is unknown; then one thread is used, so the result is
    // never 0.
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? cores : 1;
}

// The compiler joins the pieces into one string that lasts as long as the program, so the caller
// frees nothing. The limits in the text are typed in by hand: 256 must follow ParseThreads, and
// the block size must follow QUOR_COMPRESSOR_MAX_COUNT.
const char* UsageText()
{
    return "Usage: quor [COMMAND] [OPTIONS] [FILE...]\n"
           "Compresses arrays of unsigned 32-bit integers with the Variable VLI compressor,\n"
           "restores them, and checks, lists and inspects compressed files. With no FILE,\n"
           "or when FILE is -, reads standard input and writes standard output.\n"
           "\n"
           "Commands (a command word comes before the first FILE):\n"
           "  compress   (-z, the default) values to a file of blocks: FILE -> FILE.quor\n"
           "  decompress (-d) back to values: FILE.quor -> FILE\n"
           "  test       (-t) decompress and check every checksum, writing nothing\n"
           "  list       (-l) one line per file: blocks, values, sizes, ratio, checksum\n"
           "  inspect    every frame and block, and for a bare block its header, stream,\n"
           "             bits per value and classes, or where and why decoding stops\n"
           "\n"
           "Options:\n"
           "  -o, --output FILE  write to FILE (one input only); an existing device or\n"
           "                     FIFO is written into\n"
           "  -c, --stdout       write to standard output\n"
           "  -f, --force        overwrite existing files; allow binary data to or from a terminal\n"
           "  -k, --keep         keep input files (the default)\n"
           "      --rm           remove each input file once its output file is complete\n"
           "  -T, --threads N    compress or decompress with N threads (0: one a core; at\n"
           "                     most 256; default 1)\n"
           "  -B, --block-size N values a block holds (K and M multiply by 1024 and 1048576;\n"
           "                     default 128K, at most 52377643)\n"
           "      --text         values as decimal text: compress reads numbers separated by\n"
           "                     white space or commas, decompress writes one number a line\n"
           "      --binary       decompress to little-endian words even if the file was made\n"
           "                     from text\n"
           "  -q, --quiet        print errors only (no progress line)\n"
           "  -v, --verbose      print a summary for every file; inspect lists every code\n"
           "  -h, --help         print this help\n"
           "  -V, --version      print the version\n"
           "  --                 end of options: later arguments are files\n"
           "\n"
           "Values are little-endian 32-bit words unless --text is given; a file made from\n"
           "text decompresses to text. Outputs are written to a temporary file that replaces\n"
           "the target only when complete; existing files are kept unless -f is given.\n"
           "Exit status: 0 on success, 1 when any file failed, 2 for a bad command line.\n";
}

}  // namespace quor_tool
