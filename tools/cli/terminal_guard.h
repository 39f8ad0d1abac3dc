// Binary data is neither read from nor written to a terminal unless -f says
// so: it is almost always a mistake (a forgotten file name, a missing
// redirection), and binary output can leave the terminal in a bad state.
#pragma once

#include <string>

#include "file_io.h"
#include "options.h"

namespace quor_tool {

// Throws ToolError when input is a terminal and -f was not given.
void RefuseBinaryFromTerminal(const Options& options, const Input& input);
// Throws ToolError when target is standard output ("") on a terminal and -f
// was not given.
void RefuseBinaryToTerminal(const Options& options, const std::string& target);

}  // namespace quor_tool
