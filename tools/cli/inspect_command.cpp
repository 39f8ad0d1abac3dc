// quor inspect: the report of every frame and block, on standard output.
#include "commands.h"
#include "file_io.h"
#include "stream_inspection.h"
#include "terminal_guard.h"

namespace quor_tool {

void Inspect(const Options& o, const std::string& path)
{
    Input input(path);
    RefuseBinaryFromTerminal(o, input);
    Output out;
    InspectStream(input, o.verbosity, out);
}

}  // namespace quor_tool
