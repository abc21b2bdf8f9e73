/*
 * Keeps parsed runs by id within a budget of bytes. A map finds the run and a list holds the ids
 * in order of use, each entry pointing at its place in the list; both change together under one
 * mutex. Callers share ownership, so a run they hold outlives its removal.
 */
#include "parsed_runs_cache.h"

namespace collector::detail {
namespace {

// Beyond the small-string buffer a string holds its capacity on the heap.
std::size_t heap_bytes(const std::string &s) { return s.capacity() > std::string().capacity() ? s.capacity() : 0; }

// Capacities are counted, not sizes, since that is the memory actually held.
std::size_t bytes_of(const kept_run &kept)
{
  const run_document &d = kept.run;
  std::size_t bytes = sizeof kept + heap_bytes(kept.digest) + heap_bytes(d.processor) + heap_bytes(d.date) +
                      heap_bytes(d.memory) + heap_bytes(d.system) + heap_bytes(d.canonical) +
                      d.caches.capacity() * sizeof(run_cache) + d.tests.capacity() * sizeof(run_test);
  for (const run_cache &c : d.caches)
    bytes += heap_bytes(c.type);
  for (const run_test &t : d.tests) {
    bytes += heap_bytes(t.kernels) + heap_bytes(t.unit) + t.lines.capacity() * sizeof(run_line) +
             t.pairs.capacity() * sizeof(run_pair);
    for (const run_line &l : t.lines)
      bytes += heap_bytes(l.label) + heap_bytes(l.where);
  }
  return bytes;
}

} // namespace

std::shared_ptr<const kept_run> parsed_runs_cache::find(std::int64_t id)
{
  const std::lock_guard lock(mutex_);
  const auto it = runs_.find(id);
  if (it == runs_.end())
    return nullptr;
  // splice relinks the node without invalidating the stored iterator.
  least_recent_first_.splice(least_recent_first_.end(), least_recent_first_, it->second.in_use_order);
  return it->second.run;
}

void parsed_runs_cache::keep(std::int64_t id, std::shared_ptr<const kept_run> run)
{
  const std::size_t bytes = bytes_of(*run);
  // Also what ends the eviction loop below: any run let through fits once the cache is empty, so
  // front() never meets an empty list.
  if (bytes > most_bytes_)
    return;
  const std::lock_guard lock(mutex_);
  // The old entry goes first, as emplace would not replace it.
  if (const auto it = runs_.find(id); it != runs_.end())
    forget_locked(it);
  while (bytes_ + bytes > most_bytes_)
    forget_locked(runs_.find(least_recent_first_.front()));
  least_recent_first_.push_back(id);
  runs_.emplace(id, entry{std::move(run), bytes, std::prev(least_recent_first_.end())});
  bytes_ += bytes;
}

void parsed_runs_cache::forget(std::int64_t id)
{
  const std::lock_guard lock(mutex_);
  if (const auto it = runs_.find(id); it != runs_.end())
    forget_locked(it);
}

// The caller holds mutex_. The map's erase comes last because it invalidates the iterator the
// other two steps read.
void parsed_runs_cache::forget_locked(std::map<std::int64_t, entry>::iterator it)
{
  bytes_ -= it->second.bytes;
  least_recent_first_.erase(it->second.in_use_order);
  runs_.erase(it);
}

} // namespace collector::detail
