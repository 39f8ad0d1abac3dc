/*
 * Throws when binary data would be read from or written to a terminal; -f skips both checks, and
 * an empty target stands for standard output.
 */
#include "terminal_guard.h"

namespace quor_tool {

void RefuseBinaryFromTerminal(const Options& o, const Input& input)
{
    if (!o.force && input.IsTerminal())
        throw ToolError(input.Name() + ": refusing to read binary data from a terminal; use -f to do it anyway");
}

void RefuseBinaryToTerminal(const Options& o, const std::string& target)
{
    if (target.empty() && !o.force && StdoutIsTerminal())
        throw ToolError("(stdout): refusing to write binary data to a terminal; redirect it, or use -o FILE or -f");
}

}  // namespace quor_tool
