// quor compress: values (words, or decimal text) to a file of frames.
#include <cstdio>
#include <memory>

#include "commands.h"
#include "container_format.h"
#include "file_io.h"
#include "frame_writer.h"
#include "output_target.h"
#include "progress.h"
#include "terminal_guard.h"
#include "value_source.h"
#include "value_text.h"
#include "block_inspector.h"

namespace quor_tool {

void Compress(const Options& o, const std::string& path)
{
    Input input(path);
    const bool text = o.format == ValueFormat::Text;
    if (!text) RefuseBinaryFromTerminal(o, input);
    const std::string target = Destination(o, input, path);
    // Both terminal checks and the size check come before OpenOutput, so a refused run has opened
    // no output.
    RefuseBinaryToTerminal(o, target);
    // Words are whole or the input is not words: said before any output.
    if (!text && input.Size() > 0 && input.Size() % 4 != 0)
        throw ToolError(input.Name() + ": " + std::to_string(input.Size()) +
                        " bytes are not whole 32-bit values (use --text for decimal numbers)");
    ValueSource source(input, text);
    std::unique_ptr<Output> out = OpenOutput(o, input, target);
    StreamTotals totals;
    {
        // The inner block ends the life of progress before the commit and the summary.
        Progress progress(ShowProgress(o, target.empty()), input.Name(), input.Size());
        // A block size of 0 means that -B was not given; ParseBlockValues lets no 0 through.
        const FrameSettings settings{o.blockValues != 0 ? o.blockValues : kDefaultBlockValues, WorkerThreads(o),
                                     text};
        totals = WriteFrames(source, *out, settings, input.Name(), input, progress);
    }
    // An exception from WriteFrames skips this line and the removal below. The source may go only
    // after the output has been committed.
    out->Commit();
    RemoveSourceIfAsked(o, input, path);
    // Bits a value are 8 times the bytes written over the values: 2500 bytes for 1000 values print
    // 20.00. No values print 0.00 instead of dividing by zero.
    if (ShowSummary(o, target))
        std::fprintf(stderr, "%s: %s, %llu -> %llu bytes, %.2f bits a value -> %s\n", input.Name().c_str(),
                     CountOf(totals.values, "value").c_str(), static_cast<unsigned long long>(input.Position()),
                     static_cast<unsigned long long>(totals.written),
                     totals.values == 0 ? 0.0 : 8.0 * double(totals.written) / double(totals.values),
                     out->Name().c_str());
}

}  // namespace quor_tool
