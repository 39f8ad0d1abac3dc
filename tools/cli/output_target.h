// Where a command's output goes, decided before any work: the name it takes
// from its input (FILE -> FILE.quor and back) or from -o and -c, refused when
// writing there would destroy data; the output opened there; and the source
// removed for --rm once the output is complete.
#pragma once

#include <memory>
#include <string>

#include "file_io.h"
#include "options.h"

namespace quor_tool {

// The file the output of path goes to, or "" for standard output. Throws
// ToolError.
std::string Destination(const Options& options, const Input& input, const std::string& path);

std::unique_ptr<Output> OpenOutput(const Options& options, const Input& input, const std::string& target);

// The source is removed only once its output is complete, and never when it
// is standard input.
void RemoveSourceIfAsked(const Options& options, Input& input, const std::string& path);

// Whether the progress line goes to standard error: not with -q, and not
// when the output goes to standard output on a terminal, whose lines it
// would break into.
bool ShowProgress(const Options& options, bool toStdout);

// Whether the one-line summary goes to standard error.
bool ShowSummary(const Options& options, const std::string& target);

}  // namespace quor_tool
