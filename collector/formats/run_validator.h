#pragma once
// A korvanis --json document (one test's, or the suite's from -b all), checked against what
// korvanis writes and reduced to what the collector files, filters and counts it by.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace collector {

// korvanis's -b all on 1,024 CPUs writes 44 MiB, 53 MiB on all of their threads: test 10's
// 523,776 pairs of CPUs and every worker's time on each line.
inline constexpr std::size_t max_run_bytes = 64 * 1024 * 1024;
// "a run holds at most 64 MiB": the refusal of a larger one.
std::string run_size_refusal();
inline constexpr std::size_t most_run_nesting = 64; // levels of arrays and objects; korvanis writes 5
inline constexpr int first_run_test = 1;
inline constexpr int last_run_test = 10;
// A suite holds tests 1 to 7 and 10; tests 8 and 9 are sent alone.
inline constexpr bool sent_alone(std::int64_t test) { return test == 8 || test == 9; }

enum class run_test_kind { writing, reading, mem, latency, loaded_latency, mix, core_to_core };

struct run_test_entry {
  int number;
  std::string_view name;
  run_test_kind kind;
  std::string_view unit; // "Mb/s" or "ns"
  bool is_curve() const
  {
    return kind == run_test_kind::writing || kind == run_test_kind::reading || kind == run_test_kind::latency;
  }
};

// The tests korvanis runs, by number, as its documents name them.
const run_test_entry *run_test_of(int number);

// Where a figure's data lived: "L1" to "L9" (the cache level that held it), "memory", or
// unknown_place where neither korvanis said nor the document's caches and sizes tell.
inline constexpr std::string_view unknown_place = "unknown";

struct run_line {
  std::string label;
  std::uint64_t bytes = 0; // the block, or each array
  double best = 0, median = 0, worst = 0;
  std::uint64_t repeats = 0;
  std::string where = std::string(unknown_place);
};

// Test 10: the round trip of a cache line between two CPUs.
struct run_pair {
  int from = 0;
  int to = 0;
  double ns = 0;
};

struct run_test {
  int test = 0;
  std::string kernels;
  std::size_t threads = 1;
  double gigabytes = 0; // -g
  std::uint64_t megabytes = 0; // -m
  std::string unit; // "Mb/s" or "ns"
  std::vector<run_line> lines;
  std::optional<double> average; // mem tests
  std::vector<run_pair> pairs;   // test 10, each pair once
  double pairs_median = 0;       // test 10
};

struct run_cache {
  int level = 0;
  std::string type; // "Data", "Instruction", "Unified"
  std::uint64_t bytes = 0;
};

struct run_document {
  std::string processor;         // the model name; empty when korvanis could not read it
  std::string date;              // UTC, "2026-01-31T12:00:00Z"; empty when the document has none
  std::vector<run_cache> caches; // from the system member, when there is one
  std::vector<run_test> tests;   // ascending test numbers
  std::string memory;            // the memory's type, speed, channels and the user's words; "" when none is known
  std::string system;            // the system member as JSON, "" when the document has none
  std::string canonical;         // the whole document, members in a fixed order: what is kept
  std::size_t threads() const;   // the most threads any of its tests ran on, test 10 but alone
};

// What is wrong and where: `at` is a JSON pointer (RFC 6901) into the document sent.
class run_error : public std::runtime_error {
public:
  run_error(const std::string &what, std::string at) : std::runtime_error(what), at_(std::move(at)) {}
  const std::string &at() const { return at_; }

private:
  std::string at_;
};

// Throws run_error for anything korvanis does not write.
run_document parse_run(std::string_view text);
// A run as the store holds it: as parse_run, but texts may hold the control characters that runs
// taken by earlier versions could, and `canonical` is left empty (the stored text is the run's).
run_document parse_stored_run(std::string_view text);

// A figure that runs are ranked by: one line of one test, named for a reader.
struct headline {
  int test = 0;
  std::string key;  // stable: "2.l1", "6.triad", "7.memory", "10.median"
  std::string name; // "L1 read (integer)", "Triad (floating point)", "Memory latency"
  double value = 0;
  bool higher_is_better = true;
  std::size_t threads = 1; // of its test
  std::string where;       // of its line, as run_line's; a figure is compared only with its like
};

// The headline figures of a run: per mark or latency test the block at half of each cache level
// (the L1, L2 and L3 figures) and the largest block when it is at least twice the last cache,
// per mem test each kernel and the average; test 10's median pair.
std::vector<headline> headlines_of(const run_document &run);
// A headline's name for a reader from its key ("6.triad": "Triad (floating point)"); the key
// itself when it names none. Whether a higher figure is better, by the same key.
std::string headline_name(std::string_view key);
bool higher_is_better(std::string_view key);
// "in L3", "in memory", "in an unknown place": a figure's label ends with it.
std::string place_text(std::string_view where);
// What a run's test ran with: "-g 4, -m 64, AVX2 kernels, 8 threads"; test 10, which takes no -g
// or -m, "scalar kernels, 8 threads".
std::string settings_text(const run_test &t);
// Whether a headline's data lived in one place: not test 10's, a line passed between cores.
bool has_place(std::string_view key);
// Where a test's data lived, from its first line's place to its last's: "data in L1 to memory";
// "" for a test without lines.
std::string places_text(const run_test &t);
// What each of a run's tests ran with and where its data lived, tests alike together:
// "tests 1, 2: -g 4, -m 64, AVX2 kernels, 8 threads, data in L1 to memory; test 3: ...".
std::string ran_with_text(const run_document &run);
// Every headline's key, in the order of headline_order.
std::vector<std::string> headline_keys();
// Where a headline comes among a run's: by test, then as headlines_of lists them.
int headline_order(std::string_view key);

} // namespace collector
