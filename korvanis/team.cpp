#include "team.h"

#include <algorithm>

#include "cpus.h"

namespace korvanis {
namespace {

using clock = std::chrono::steady_clock;

// Spins for a while, which lets a repeat start within a microsecond of its release while
// every worker has its CPU to itself, then sleeps until woken, so that on a crowded machine
// waiting workers leave their CPUs to the work that keeps the others waiting.
constexpr int spins_before_sleeping = 1 << 14;

// Tells the core that this is a wait loop, so that it yields to its SMT sibling and saves power.
inline void spin_hint()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#elif defined(__riscv)
    __asm__ __volatile__(".insn i 0x0f, 0, x0, x0, 0x010");  // pause; cores without Zihintpause ignore the hint
#endif
}

template <class Value, class Ready>
void await(const std::atomic<Value>& word, Ready ready)
{
    for (int spin = 0; spin < spins_before_sleeping; ++spin) {
        if (ready(word.load(std::memory_order_acquire)))
            return;
        spin_hint();
    }
    for (Value seen = word.load(std::memory_order_acquire); !ready(seen); seen = word.load(std::memory_order_acquire))
        word.wait(seen, std::memory_order_acquire);
}

bool none_left(std::size_t running) { return running == 0; }

}  // namespace

team::team(std::size_t size) : size_(size), ended_(size), pin_errors_(size) {}

std::variant<std::unique_ptr<team>, std::string> team::start(const std::vector<int>& cpus)
{
    std::unique_ptr<team> workers(new team(std::max<std::size_t>(1, cpus.size())));
    if (cpus.size() <= 1)
        return workers;
    workers->cpus_ = cpus;
    // Each helper binds itself and reports through pin_errors_ before the first job.
    workers->running_ = cpus.size() - 1;
    for (std::size_t worker = 1; worker < cpus.size(); ++worker)
        workers->helpers_.emplace_back(&team::serve, workers.get(), worker, cpus[worker]);
    workers->caller_cpus_ = usable_cpus();
    workers->pin_errors_[0] = pin_to(cpus[0]);
    await(workers->running_, none_left);
    for (std::size_t worker = 0; worker < cpus.size(); ++worker)
        if (!workers->pin_errors_[worker].empty())
            return "cannot bind worker thread " + std::to_string(worker + 1) + " to CPU " + std::to_string(cpus[worker]) +
                   ": " + workers->pin_errors_[worker];
    return workers;
}

team::~team()
{
    stopping_.store(true, std::memory_order_release);
    generation_.fetch_add(1, std::memory_order_release);
    generation_.notify_all();
    for (std::thread& helper : helpers_)
        helper.join();
    if (!caller_cpus_.empty())
        allow(caller_cpus_);
}

void team::serve(std::size_t worker, int cpu)
{
    pin_errors_[worker] = pin_to(cpu);
    std::uint64_t seen = generation_.load(std::memory_order_acquire);
    finish();
    for (;;) {
        await(generation_, [seen](std::uint64_t now) { return now != seen; });
        seen = generation_.load(std::memory_order_acquire);
        if (stopping_.load(std::memory_order_acquire))
            return;
        take_share(worker);
        finish();
    }
}

void team::finish()
{
    if (running_.fetch_sub(1, std::memory_order_release) == 1)
        running_.notify_one();
}

// The start barrier only spins, since a worker that slept there would start late; each
// worker spins on a CPU of its own. The last to arrive takes the start time and opens it.
void team::take_share(std::size_t worker)
{
    if (arrived_.fetch_add(1, std::memory_order_acq_rel) + 1 == size_) {
        started_ = clock::now();
        arrived_.store(size_ + 1, std::memory_order_release);
    }
    while (arrived_.load(std::memory_order_acquire) <= size_)
        spin_hint();
    (*work_)(worker);
    ended_[worker].at = clock::now();
}

void team::release(const job& work)
{
    work_ = &work;
    arrived_.store(0, std::memory_order_relaxed);
    running_.store(size_ - 1, std::memory_order_relaxed);
    generation_.fetch_add(1, std::memory_order_release);
    generation_.notify_all();
    take_share(0);
    await(running_, none_left);
}

void team::run_each(const job& work) { release(work); }

repeat_time team::timed(const job& work)
{
    release(work);
    duration fastest = ended_[0].at - started_;
    duration slowest = fastest;
    std::vector<duration> each;
    for (const end_time& worker : ended_) {
        fastest = std::min(fastest, worker.at - started_);
        slowest = std::max(slowest, worker.at - started_);
        if (size_ > 1)
            each.push_back(worker.at - started_);
    }
    const double spread =
        fastest.count() > 0 ? std::chrono::duration<double>(slowest) / std::chrono::duration<double>(fastest) : 1;
    return {slowest, spread, std::nullopt, std::move(each)};
}

}  // namespace korvanis
