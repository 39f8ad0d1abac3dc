// What inspect says of a quor file or bare block: a line for every block and
// frame of a file (each block's report with -v), or the report of a bare
// block. Reads from any byte source, so that the container fuzz target drives
// it on memory.
#pragma once

#include "byte_stream.h"

namespace quor_tool {

// Writes the report to out; throws ToolError naming the first fault in file
// order once the whole input has been reported.
void InspectStream(ByteSource& input, int verbosity, ByteSink& out);

}  // namespace quor_tool
