// quor decompress and quor test: a file of frames, or a bare block, back to
// values (words, or decimal text), or only checked.
#include <cstdio>
#include <memory>

#include "commands.h"
#include "file_io.h"
#include "output_target.h"
#include "progress.h"
#include "stream_decoder.h"
#include "terminal_guard.h"
#include "value_text.h"
#include "block_inspector.h"

namespace quor_tool {

void Decompress(const Options& o, const std::string& path)
{
    const bool test = o.command == Command::Test;
    Input input(path);
    RefuseBinaryFromTerminal(o, input);
    const std::string target = test ? "" : Destination(o, input, path);
    StreamDecoder decoder(input);
    const bool text = o.format == ValueFormat::Text || (o.format == ValueFormat::AsRecorded && decoder.RecordedText());
    if (!test && !text) RefuseBinaryToTerminal(o, target);
    std::unique_ptr<Output> out = test ? nullptr : OpenOutput(o, input, target);

    Progress progress(ShowProgress(o, !test && target.empty()), input.Name(), input.Size());
    // Restored as recorded, every frame must be of one kind.
    const bool oneKind = !test && o.format == ValueFormat::AsRecorded;
    const StreamDecoder::Totals totals = decoder.Run(WorkerThreads(o), text, oneKind, out.get(), &progress);
    if (test) {
        if (o.verbosity >= 1)
            std::fprintf(stderr, "%s: OK, %s, %s\n", input.Name().c_str(), CountOf(totals.blocks, "block").c_str(),
                         CountOf(totals.values, "value").c_str());
        return;
    }
    out->Commit();
    RemoveSourceIfAsked(o, input, path);
    if (ShowSummary(o, target))
        std::fprintf(stderr, "%s: %llu bytes -> %s -> %s\n", input.Name().c_str(),
                     static_cast<unsigned long long>(input.Position()), CountOf(totals.values, "value").c_str(),
                     out->Name().c_str());
}

}  // namespace quor_tool
