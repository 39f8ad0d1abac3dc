// Blocks processed by worker threads and handed back in the order they came
// in. The caller fills a job, submits it, and receives finished jobs in
// order; with one thread everything runs on the caller's thread. A job's
// exception is rethrown to the caller when that job's turn comes.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quor_tool {

// The workers to run for jobs of about jobBytes each: threads, but no more
// than keep the two jobs a worker has in flight within 256 MiB, and at least
// one. Large blocks then take the memory of one thread, not of many.
inline unsigned WorkersWithin(unsigned threads, std::uint64_t jobBytes)
{
    constexpr std::uint64_t kBudget = std::uint64_t(256) << 20;
    const std::uint64_t fit = jobBytes == 0 ? threads : kBudget / (2 * jobBytes);
    return static_cast<unsigned>(std::max<std::uint64_t>(1, std::min<std::uint64_t>(threads, fit)));
}

template <class Job>
class OrderedPipeline {
public:
    using Work = std::function<void(unsigned worker, Job& job)>;
    using Drain = std::function<void(Job& job)>;

    // threads workers (at least 1), each calling work with its own index;
    // two jobs a worker are in flight at most.
    OrderedPipeline(unsigned threads, Work work)
        : work_(std::move(work)), slots_(threads > 1 ? 2 * threads : 1)
    {
        if (threads > 1)
            for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this, i] { Serve(i); });
    }

    ~OrderedPipeline()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        for (std::thread& t : workers_) t.join();
    }

    OrderedPipeline(const OrderedPipeline&) = delete;
    OrderedPipeline& operator=(const OrderedPipeline&) = delete;

    // The next job to fill; when every slot is in flight, the oldest job is
    // finished and handed to drain first.
    Job& Next(const Drain& drain)
    {
        if (submitted_ - drained_ == slots_.size()) DrainOne(drain);
        return slots_[submitted_ % slots_.size()].job;
    }

    // The job from Next is filled.
    void Submit()
    {
        Slot& slot = slots_[submitted_ % slots_.size()];
        if (workers_.empty()) {
            Run(0, slot);
            ++submitted_;
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            slot.state = State::Ready;
            ++submitted_;
        }
        changed_.notify_all();
    }

    // Hands every job still in flight to drain, in order.
    void Finish(const Drain& drain)
    {
        while (drained_ < submitted_) DrainOne(drain);
    }

private:
    enum class State { Free, Ready, Busy, Done };
    struct Slot {
        Job job;
        State state = State::Free;
        std::exception_ptr error;
    };

    void Run(unsigned worker, Slot& slot)
    {
        try {
            work_(worker, slot.job);
        } catch (...) {
            slot.error = std::current_exception();
        }
        slot.state = State::Done;
    }

    void DrainOne(const Drain& drain)
    {
        Slot& slot = slots_[drained_ % slots_.size()];
        if (!workers_.empty()) {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return slot.state == State::Done; });
        }
        ++drained_;
        slot.state = State::Free;
        if (slot.error) {
            std::exception_ptr error = slot.error;
            slot.error = nullptr;
            std::rethrow_exception(error);
        }
        drain(slot.job);
    }

    void Serve(unsigned worker)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return stop_ || taken_ < submitted_; });
            if (stop_) return;
            Slot& slot = slots_[taken_++ % slots_.size()];
            slot.state = State::Busy;
            lock.unlock();
            try {
                work_(worker, slot.job);
            } catch (...) {
                slot.error = std::current_exception();
            }
            lock.lock();
            slot.state = State::Done;
            changed_.notify_all();
        }
    }

    Work work_;
    std::vector<Slot> slots_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t submitted_ = 0;  // jobs handed in
    std::uint64_t taken_ = 0;      // jobs a worker started
    std::uint64_t drained_ = 0;    // jobs handed back
    bool stop_ = false;
};

}  // namespace quor_tool
