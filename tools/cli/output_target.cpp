#include "output_target.h"

namespace quor_tool {

namespace {

const std::string kSuffix = ".quor";

bool EndsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::string Destination(const Options& o, const Input& input, const std::string& path)
{
    std::string target;
    bool derived = false;  // the target's name is made from the input's
    if (o.toStdout || o.output == "-") {
        target = "";
    } else if (!o.output.empty()) {
        target = o.output;
    } else if (path == "-") {
        target = "";
    } else if (o.command == Command::Compress) {
        if (EndsWith(path, kSuffix)) throw ToolError(path + ": already ends in " + kSuffix + "; use -o or -c");
        target = path + kSuffix;
        derived = true;
    } else {
        if (!EndsWith(path, kSuffix)) throw ToolError(path + ": name does not end in " + kSuffix + "; use -o or -c");
        if (EndsWith(path, "/" + kSuffix) || EndsWith(path, "\\" + kSuffix) || path == kSuffix)
            throw ToolError(path + ": no name before " + kSuffix + "; use -o or -c");
        target = path.substr(0, path.size() - kSuffix.size());
        derived = true;
    }
    if (!target.empty() && input.IsSameFile(target)) throw ToolError(target + ": is the input file itself");
    if (!target.empty() && !o.force && PathExists(target) && !IsStreamDevice(target))
        throw ToolError(target + ": already exists; use -f to overwrite it");
    if (o.removeSources && path != "-") {
        // Nothing that could be kept: a device or a FIFO holds no copy.
        if (target.empty() || IsSpecialFile(target))
            throw ToolError(path + ": --rm keeps it: " + (target.empty() ? "(stdout)" : target) +
                            " is not a file that keeps the output");
        // Like gzip and zstd: the data would live on under the other names.
        if (!o.force && input.OtherLinks() > 0)
            throw ToolError(path + ": has " + std::to_string(input.OtherLinks()) + " other link" +
                            (input.OtherLinks() == 1 ? "" : "s") + "; use -f to remove it with --rm anyway");
    }
    // A link's name is not the data's: its output would land beside the
    // link, and --rm would remove the link alone.
    if (!o.force && input.IsSymbolicLink() && (derived || o.removeSources))
        throw ToolError(path + ": is a symbolic link; use -f to follow it");
    return target;
}

std::unique_ptr<Output> OpenOutput(const Options& o, const Input& input, const std::string& target)
{
    if (target.empty()) return std::make_unique<Output>();
    return std::make_unique<Output>(target, o.force, input.Attributes());
}

void RemoveSourceIfAsked(const Options& o, Input& input, const std::string& path)
{
    if (!o.removeSources || path == "-") return;
    input.Close();
    RemoveFile(path);
}

bool ShowProgress(const Options& o, bool toStdout)
{
    return o.verbosity >= 1 && !(toStdout && StdoutIsTerminal());
}

bool ShowSummary(const Options& o, const std::string& target)
{
    return o.verbosity >= 2 || (o.verbosity == 1 && !target.empty());
}

}  // namespace quor_tool
