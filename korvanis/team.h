#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "measure.h"

namespace korvanis {

// The workers of a run. Worker 0 is the calling thread; the others are threads of their
// own. With more than one worker, each is bound to its own CPU of the list given.
class team {
public:
    using job = std::function<void(std::size_t worker)>;

    // The team, or why a worker could not be bound to its CPU.
    static std::variant<std::unique_ptr<team>, std::string> start(const std::vector<int>& cpus);
    team(const team&) = delete;
    team& operator=(const team&) = delete;
    ~team();

    std::size_t size() const { return size_; }
    // Each worker's CPU, in worker order; empty for a team of one, which is not bound.
    const std::vector<int>& cpus() const { return cpus_; }
    // Every worker runs `work` once; returns when all have finished. The workers start
    // together: each begins only once all of them have arrived.
    void run_each(const job& work);
    // As run_each, timed from the moment every worker has arrived to start its work to the
    // moment the last one ends, so that no worker's wake-up counts.
    repeat_time timed(const job& work);

private:
    explicit team(std::size_t size);
    void serve(std::size_t worker, int cpu);
    void take_share(std::size_t worker);
    void finish();
    void release(const job& work);

    struct alignas(64) end_time {
        std::chrono::steady_clock::time_point at;
    };

    std::size_t size_;
    std::vector<int> cpus_;
    std::vector<std::thread> helpers_;
    std::vector<end_time> ended_;
    std::chrono::steady_clock::time_point started_;  // when the last worker arrived
    const job* work_ = nullptr;
    alignas(64) std::atomic<std::uint64_t> generation_{0};
    alignas(64) std::atomic<std::size_t> arrived_{0};
    alignas(64) std::atomic<std::size_t> running_{0};
    std::atomic<bool> stopping_{false};
    std::vector<std::string> pin_errors_;
    // The calling thread, worker 0, is bound too: the next team or test must find it as it was.
    std::vector<int> caller_cpus_;
};

}  // namespace korvanis
