/*
 * Decodes a stream that the calling thread reads ahead: each block becomes a job, workers check
 * and format it, and drain adds it to the running checksum and totals and writes it in file order.
 * At the end of a frame the pipeline is emptied and the sum compared with the end record, so the
 * frame's output has already been written when that comparison fails.
 */
#include "stream_decoder.h"

#include <memory>
#include <string>
#include <vector>

#include "block_check.h"
#include "block_inspector.h"
#include "checksum.h"
#include "codec.h"
#include "ordered_pipeline.h"
#include "progress.h"
#include "value_text.h"

namespace quor_tool {

namespace {

// One block to check, on a worker thread.
struct DecodeJob {
    bool bare = false;
    BlockRecord record;
    std::string where;
    std::uint64_t offset = 0;  // of the payload in the input
    std::vector<std::uint8_t> payload;
    CheckedBlock checked;
    std::string text;
};

struct DecodeSettings {
    std::string name;
    bool text;    // format the values as decimal lines
    bool borrow;  // the handle's buffer outlives the job's turn (one thread)
};

void DecodeBlock(Codec& codec, const DecodeSettings& s, DecodeJob& job)
{
    CheckedBlock& c = job.checked;
    CheckBlock(codec, job.bare ? nullptr : &job.record, job.payload, s.borrow, c);
    if (c.verdict == BlockVerdict::Refused) throw ToolError(s.name + ": out of memory");
    if (c.verdict == BlockVerdict::Malformed && job.bare) throw ToolError(s.name + ": " + c.malformed);
    // Only a block with a record gets here, since CheckBlock reports a wrong count or checksum
    // only against a record and a malformed bare block was thrown above.
    if (c.verdict != BlockVerdict::Sound)
        throw ToolError(s.name + ": damaged: " + job.where + ": " + DescribeDamage(c, job.record, job.offset));
    if (s.text) {
        // Jobs are reused slots, so the text of an earlier block must go before this one's is
        // appended.
        job.text.clear();
        AppendDecimalWords(c.words, c.count, job.text);
    }
}

}  // namespace

// Reading one item now lets RecordedText answer before Run, which then takes up that item as its
// first. Members are initialised in the order of their declaration, so reader_ must be declared
// before first_.
StreamDecoder::StreamDecoder(ByteSource& input) : input_(input), reader_(input), first_(reader_.Next()) {}

bool StreamDecoder::RecordedText() const
{
    return reader_.FrameStarted() && (reader_.Frame().flags & kFlagText) != 0;
}

StreamDecoder::Totals StreamDecoder::Run(unsigned threads, bool text, bool oneKind, ByteSink* out,
                                         Progress* progress)
{
    // The first frame's block size sets the worker count for the whole stream. With no frame
    // started, threads is used as given and must be at least 1.
    if (reader_.FrameStarted()) threads = WorkersWithin(threads, 4 * std::uint64_t(reader_.Frame().blockValues));
    // Without an output no text is formatted, even when text is asked for.
    const DecodeSettings settings{input_.Name(), text && out != nullptr, threads == 1};
    std::vector<std::unique_ptr<Codec>> codecs;
    for (unsigned i = 0; i < threads; ++i) codecs.push_back(std::make_unique<Codec>());
    RunningChecksum checksum;
    Totals totals;
    const auto drain = [&](DecodeJob& job) {
        const CheckedBlock& c = job.checked;
        // Runs on the calling thread, one job at a time, so checksum and totals need no lock.
        checksum.Add(c.words, 4 * std::size_t(c.count));
        totals.values += c.count;
        ++totals.blocks;
        if (out != nullptr) {
            const void* data = settings.text ? static_cast<const void*>(job.text.data()) : c.words;
            const std::size_t size = settings.text ? job.text.size() : 4 * std::size_t(c.count);
            out->Write(data, size);
            totals.written += size;
        }
        if (progress != nullptr) progress->Update(input_.Position(), totals.written);
    };
    {
        OrderedPipeline<DecodeJob> pipeline(threads, [&](unsigned worker, DecodeJob& job) {
            DecodeBlock(*codecs[worker], settings, job);
        });
        // The reader runs ahead of the workers: what it finds wrong is
        // reported only after every block before it was checked, so that the
        // first damage in file order is the one named, whatever the number
        // of threads.
        const auto inFileOrder = [&](const auto& read) {
            try {
                return read();
            } catch (const ToolError&) {
                // If an earlier block turns out to be damaged, Finish throws that block's error
                // and it replaces the reader's.
                pipeline.Finish(drain);
                throw;
            }
        };
        std::uint32_t frames = reader_.Frames();
        const bool firstText = RecordedText();
        for (StreamReader::Item item = first_; item != StreamReader::Item::End;
             item = inFileOrder([&] { return reader_.Next(); })) {
            if (item == StreamReader::Item::FrameEnd) {
                // The checksum grows only as jobs are drained, so it is complete only once none is
                // in flight.
                pipeline.Finish(drain);
                if (checksum.Value() != reader_.FrameEnd().checksum)
                    throw reader_.Damaged("frame " + std::to_string(reader_.Frames()) +
                                          ": the values do not match the frame's checksum");
                checksum.Reset();
                continue;
            }
            // Frame ends never get here, so a frame without blocks is not compared for its kind.
            if (reader_.Frames() != frames) {
                frames = reader_.Frames();
                const bool frameText = (reader_.Frame().flags & kFlagText) != 0;
                if (oneKind && frameText != firstText) {
                    // Writes the blocks before the mixed frame, and lets damage in them be
                    // reported first.
                    pipeline.Finish(drain);
                    throw ToolError(input_.Name() + ": frame " + std::to_string(frames) + " holds values made from " +
                                    (frameText ? "text" : "words") + ", frame 1 from " +
                                    (firstText ? "text" : "words") +
                                    "; use --text or --binary to restore them all one way");
                }
            }
            DecodeJob& job = pipeline.Next(drain);
            job.bare = item == StreamReader::Item::BareBlock;
            // The job keeps its own copy of the record and place, because the reader moves on
            // while a worker uses them.
            job.record = reader_.Block();
            job.where = job.bare ? "" : reader_.Where();
            job.offset = reader_.PayloadOffset();
            // A failed read leaves this job unsubmitted, so only the blocks before it are drained.
            inFileOrder([&] {
                reader_.ReadPayload(job.payload);
                return 0;
            });
            pipeline.Submit();
        }
        pipeline.Finish(drain);
    }
    // Asked after the last drain, so an error in the block itself is thrown before this one.
    const std::string excess = reader_.BareBlockExcess();
    if (!excess.empty()) throw ToolError(excess);
    return totals;
}

}  // namespace quor_tool
