/*
 * Turns the JSON text of a korvanis run into a run_document, or throws run_error with a message
 * and the JSON pointer of the value at fault. parse_run bounds size and nesting before the JSON
 * library sees the text, checks each test against the table run_tests, reduces the system to its
 * known members and then derives what the document left out. parse_stored_run takes the same path
 * under a thread-local flag that relaxes one check. The functions after them make names, texts and
 * headlines; headlines_of indexes lines and reads averages without checking, so it needs a run
 * that parse_run has accepted.
 */
#include "run_validator.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <set>
#include <tuple>
#include <vector>

namespace collector {
namespace {

using json = nlohmann::json;

constexpr std::uint64_t kilobyte = 1024;
constexpr std::uint64_t megabyte = 1024 * kilobyte;
// An array is then at most 2^40 bytes: multiplying by megabyte stays well inside 64 bits, and the
// doubling in block_sizes ends after at most 30 steps.
constexpr std::uint64_t most_megabytes = 1024 * 1024;
constexpr double most_gigabytes = 1000;
// Bytes bound the texts korvanis finds itself, characters the one its user typed: 256 characters
// of UTF-8 may take up to 1024 bytes.
constexpr std::size_t most_text_bytes = 256;
constexpr std::size_t most_text_characters = 256;
// Bounds CPU numbers as well as thread counts. Test 10 then expects at most 65536 * 65535 / 2 =
// 2147450880 pairs, which std::size_t holds.
constexpr std::size_t most_threads = 65536;
constexpr std::size_t most_caches = 64;

// run_test_of finds a row by its number less first_run_test, so the rows stay in number order
// without a gap.
constexpr std::array<run_test_entry, 10> run_tests{{
    {1, "INTmark (writing)", run_test_kind::writing, "Mb/s"},
    {2, "INTmark (reading)", run_test_kind::reading, "Mb/s"},
    {3, "INTmem", run_test_kind::mem, "Mb/s"},
    {4, "FLOATmark (writing)", run_test_kind::writing, "Mb/s"},
    {5, "FLOATmark (reading)", run_test_kind::reading, "Mb/s"},
    {6, "FLOATmem", run_test_kind::mem, "Mb/s"},
    {7, "Load latency", run_test_kind::latency, "ns"},
    {8, "Loaded latency", run_test_kind::loaded_latency, "ns"},
    {9, "Read/write mix", run_test_kind::mix, "Mb/s"},
    {10, "Core to core", run_test_kind::core_to_core, "ns"},
}};

// Each label begins with an ASCII capital: headline_name and headlines_of lower that letter by
// arithmetic to make the key, so "Triad" becomes "triad".
constexpr std::array<std::string_view, 4> mem_labels{"Copy", "Scale", "Add", "Triad"};
// deepest_place compares these as strings, which works because "L1" to "L4" sort by their digit;
// it treats "memory" apart.
constexpr std::array<std::string_view, 5> data_places{"L1", "L2", "L3", "L4", "memory"};
// Test 8's pauses of the load workers, then its line without load.
constexpr std::array<int, 9> load_delays{0, 50, 100, 200, 400, 800, 1600, 3200, 6400};
constexpr std::string_view no_load_label = "No load";
constexpr std::array<std::string_view, 9> mix_labels{
    "Reads only", "3 to 1", "3 to 1 NT", "2 to 1", "2 to 1 NT", "1 to 1", "1 to 1 NT", "Writes only", "Writes only NT"};

// A member name as a JSON pointer writes it.
std::string pointer_token(std::string_view name)
{
  // Both characters have a meaning in a pointer and must be escaped: "a/b~c" becomes "a~1b~0c".
  std::string token;
  for (char c : name) {
    if (c == '~')
      token += "~0";
    else if (c == '/')
      token += "~1";
    else
      token += c;
  }
  return token;
}

// Where a value lies in the document sent, a JSON pointer written out only when a failure names it:
// a document taken whole makes none. A pointer refers to its parent, which outlives it.
class pointer {
public:
  pointer() = default; // the document itself
  // The name is held as a view, not copied, so its characters must outlive the pointer, as
  // literals and the paths of system_members do.
  pointer(const pointer &parent, std::string_view member) : parent_(&parent), member_(member), is_member_(true) {}
  pointer(const pointer &parent, std::size_t index) : parent_(&parent), index_(index) {}
  // Recurses up to the document and appends on the way back, so the outermost step comes first:
  // the label of the third line of a suite's second test is "/tests/1/lines/2/label".
  std::string text() const
  {
    if (parent_ == nullptr)
      return "";
    return parent_->text() + "/" + (is_member_ ? pointer_token(member_) : std::to_string(index_));
  }

private:
  const pointer *parent_ = nullptr;
  std::string_view member_;
  std::size_t index_ = 0;
  bool is_member_ = false;
};

// The result keeps the parent's address. Give it a name only when the parent is itself a named
// object; a parent made within the same expression is gone at the next statement.
pointer at(const pointer &parent, std::string_view member) { return {parent, member}; }
pointer at(const pointer &parent, std::size_t index) { return {parent, index}; }

// Where the first array or object nested more than `most` levels deep begins, as a JSON pointer;
// nullopt when none is. The text need not be JSON: what is not is left to the parser.
std::optional<std::string> nested_too_deep(std::string_view text, std::size_t most)
{
  struct level {
    bool array;
    std::size_t index = 0;
    std::optional<std::string_view> key; // as written, escapes and all
  };
  // One entry for each array or object open at this point, outermost first. In an array the index
  // counts the commas passed, in an object the key is the name of the member being read.
  std::vector<level> open;
  std::string_view last_text;
  for (std::size_t i = 0; i < text.size(); ++i) {
    switch (text[i]) {
    case '"': {
      const std::size_t begin = i + 1;
      // Skips to the closing quote, so brackets, commas and colons inside a string are not
      // counted. A backslash takes the next character with it, which keeps an escaped quote from
      // ending the string. Text that breaks off may leave i past the end, hence the min below.
      for (++i; i < text.size() && text[i] != '"'; ++i)
        if (text[i] == '\\')
          ++i;
      last_text = text.substr(begin, std::min(i, text.size()) - begin);
      break;
    }
    case ':':
      // The string read just before a colon in an object is the name of the value that follows.
      if (!open.empty() && !open.back().array)
        open.back().key = last_text;
      break;
    // A comma moves an array to its next element and makes an object forget its last name, so that
    // a following value without a name is noticed.
    case ',':
      if (!open.empty() && open.back().array)
        ++open.back().index;
      else if (!open.empty())
        open.back().key.reset();
      break;
    case '[':
    case '{':
      if (!open.empty() && !open.back().array && !open.back().key)
        return std::nullopt; // a value without its name: not JSON, as the parser will say
      // The depth already reached, compared before the new level is added: with a limit of 2,
      // "[[[" is refused at its third bracket, whose place is "/0/0".
      if (open.size() == most) {
        std::string where;
        // Every open object has a key here. The innermost was checked just above, and an outer one
        // had its key when its child opened, which nothing changes while the child is open.
        for (const level &l : open) {
          if (l.array) {
            where += "/" + std::to_string(l.index);
            continue;
          }
          // Reading the name as a JSON string undoes its escapes, so the pointer shows the real
          // name. A name that is not valid JSON is shown as it was written instead of throwing.
          const json key = json::parse("\"" + std::string(*l.key) + "\"", nullptr, false);
          where += "/" + pointer_token(key.is_string() ? key.get<std::string>() : std::string(*l.key));
        }
        return where;
      }
      open.push_back({text[i] == '[', 0, std::nullopt});
      break;
    case ']':
    case '}':
      // Closing brackets are not matched by kind; the test only keeps pop_back away from an empty
      // vector when the text closes more than it opened.
      if (!open.empty())
        open.pop_back();
      break;
    default: break;
    }
  }
  return std::nullopt;
}

// Place first, message second; run_error's constructor takes them the other way round. Neither
// overload returns, so the code after a failed check may rely on what was checked.
[[noreturn]] void fail(const std::string &where, const std::string &what) { throw run_error(what, where); }
[[noreturn]] void fail(const pointer &where, const std::string &what) { fail(where.text(), what); }

// The reference points into the document and lives as long as it does. A missing member fails but
// a null one is returned, so a caller that allows null has to test for it.
const json &member(const json &object, const pointer &where, std::string_view name)
{
  const auto found = object.find(name);
  if (found == object.end())
    fail(at(where, name), "\"" + std::string(name) + "\" is missing");
  return *found;
}

// Members that may be absent, such as those of newer korvanis, have to be in the list too: it says
// what may appear, not what must.
void only_members(const json &object, const pointer &where, const std::vector<std::string_view> &allowed)
{
  for (const auto &[name, value] : object.items())
    if (std::find(allowed.begin(), allowed.end(), name) == allowed.end())
      fail(at(where, name), "korvanis writes no member \"" + name + "\" here");
}

const json &object_at(const json &value, const pointer &where)
{
  if (!value.is_object())
    fail(where, "an object is expected here");
  return value;
}

// Both bounds are allowed values. The library reads 8.0, or a number too large for 64 bits, as
// floating point, so both are refused as not whole and the conversion below cannot wrap.
std::uint64_t whole_number(const json &value, const pointer &where, std::uint64_t least, std::uint64_t most)
{
  if (!value.is_number_unsigned() && !(value.is_number_integer() && value.get<std::int64_t>() >= 0))
    fail(where, "a whole number is expected here");
  const std::uint64_t n = value.get<std::uint64_t>();
  if (n < least || n > most)
    fail(where, std::to_string(n) + " is out of range (" + std::to_string(least) + " to " + std::to_string(most) + ")");
  return n;
}

double positive_figure(const json &value, const pointer &where)
{
  if (!value.is_number())
    fail(where, "a figure is expected here");
  const double figure = value.get<double>();
  if (!std::isfinite(figure) || figure <= 0)
    fail(where, "a figure must be a finite positive number");
  return figure;
}

// Unlike positive_figure this accepts 0. It is used for checking alone: the callers here drop the
// value it returns.
double seconds(const json &value, const pointer &where)
{
  if (!value.is_number() || !std::isfinite(value.get<double>()) || value.get<double>() < 0)
    fail(where, "a time in seconds is expected here");
  return value.get<double>();
}

// Set while a stored run is read back: runs taken when their texts could still hold control
// characters must keep their pages, and every page escapes what it shows.
thread_local bool reading_stored_run = false;

// Without control characters, as a report's fields: pages, logs and PostgreSQL all take it.
std::string short_text(const json &value, const pointer &where, std::size_t most_bytes = most_text_bytes)
{
  if (!value.is_string())
    fail(where, "a text is expected here");
  // A reference to the string inside the document: nothing is copied until the text has passed.
  const std::string &text = value.get_ref<const std::string &>();
  if (text.size() > most_bytes)
    fail(where, "a text of at most " + std::to_string(most_bytes) + " bytes is expected here");
  // A tab is allowed. The cast to unsigned matters where char is signed: the bytes of UTF-8 from
  // 0x80 up would be negative there, so below 0x20, and accented letters would be refused.
  if (!reading_stored_run)
    for (const char c : text)
      if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f)
        fail(where, "a text without control characters is expected here");
  return text;
}

// Missing and null both give nullopt; a member that is present with another type, or too long,
// still fails.
std::optional<std::string> optional_text(const json &object, const pointer &where, std::string_view name)
{
  const auto found = object.find(name);
  if (found == object.end() || found->is_null())
    return std::nullopt;
  return short_text(*found, at(where, name));
}

// The blocks of a mark or latency test with -m megabytes: 1 Kb doubling, then the -m size.
std::vector<std::uint64_t> block_sizes(std::uint64_t megabytes)
{
  // The -m size is added once, after the doubling has stopped below it. With -m 1 the blocks are 1
  // to 512 Kb and then 1024 Kb, 11 in all; with -m 3 they are 1 to 2048 Kb and then 3072 Kb.
  std::vector<std::uint64_t> sizes;
  const std::uint64_t largest = megabytes * megabyte;
  for (std::uint64_t size = kilobyte; size < largest; size *= 2)
    sizes.push_back(size);
  sizes.push_back(largest);
  return sizes;
}

// The division is exact: block_sizes makes nothing but whole kilobytes.
std::string block_label(std::uint64_t bytes) { return "Block " + std::to_string(bytes / kilobyte) + " Kb"; }

// The lines korvanis writes for a test with -m megabytes: each one's label and bytes.
std::vector<std::pair<std::string, std::uint64_t>> expected_lines(run_test_kind kind, std::uint64_t megabytes)
{
  std::vector<std::pair<std::string, std::uint64_t>> lines;
  const std::uint64_t array = megabytes * megabyte;
  switch (kind) {
  case run_test_kind::mem:
    for (std::string_view label : mem_labels)
      lines.emplace_back(label, array);
    break;
  case run_test_kind::loaded_latency:
    for (int delay : load_delays)
      lines.emplace_back("Delay " + std::to_string(delay) + " ns", array);
    lines.emplace_back(no_load_label, array);
    break;
  case run_test_kind::mix:
    for (std::string_view label : mix_labels)
      lines.emplace_back(label, array);
    break;
  // No lines at all: the figures of this test come as pairs, so its "lines" must be an empty
  // array.
  case run_test_kind::core_to_core:
    break;
  // Writing, reading and load latency, whose lines go through the block sizes. A new kind with
  // fixed lines needs a case of its own, or it would be checked as a curve.
  default:
    for (std::uint64_t size : block_sizes(megabytes))
      lines.emplace_back(block_label(size), size);
  }
  return lines;
}

// Test 8's members beside the figures: the pause of the load workers and what they moved.
void read_load(const json &line, const pointer &line_at, std::size_t index)
{
  const json &delay = member(line, line_at, "delay_ns");
  const json &load = member(line, line_at, "load");
  // One past the nine delays is the line "No load". Both members must still be present there, as
  // null.
  if (index == load_delays.size()) {
    if (!delay.is_null() || !load.is_null())
      fail(at(line_at, delay.is_null() ? "load" : "delay_ns"), "the line without load has null here");
    return;
  }
  // Numbers of different JSON types compare by value, so 50 and 50.0 both match, while the text
  // "50" does not.
  if (delay != json(load_delays[index]))
    fail(at(line_at, "delay_ns"), "korvanis pauses " + std::to_string(load_delays[index]) + " ns on this line");
  positive_figure(load, at(line_at, "load"));
}

// Checks without keeping anything: the workers stay in the canonical text alone. The array must
// have one entry for each thread of the test.
void read_workers(const json &workers, const pointer &where, std::size_t threads)
{
  if (!workers.is_array() || workers.size() != threads)
    fail(where, "an array of the " + std::to_string(threads) + " workers is expected here");
  for (std::size_t i = 0; i < workers.size(); ++i) {
    const pointer worker_at = at(where, i);
    const json &worker = object_at(workers[i], worker_at);
    only_members(worker, worker_at, {"cpu", "seconds"});
    whole_number(member(worker, worker_at, "cpu"), at(worker_at, "cpu"), 0, most_threads);
    seconds(member(worker, worker_at, "seconds"), at(worker_at, "seconds"));
  }
}

// Walks the document's lines beside those of expected_lines, so their count, order, labels and
// bytes must all match. The caller has to set the thread count of `into` first, since the workers
// are checked against it.
void read_lines(const json &lines, const pointer &where, const run_test_entry &entry, std::uint64_t megabytes,
                run_test &into)
{
  if (!lines.is_array())
    fail(where, "an array of lines is expected here");
  const auto expected = expected_lines(entry.kind, megabytes);
  const bool blocks = entry.is_curve();
  const bool loaded = entry.kind == run_test_kind::loaded_latency;
  // A surplus is reported at the first line too many; a shortage at the array itself, because a
  // missing line has no place of its own.
  if (lines.size() > expected.size())
    fail(at(where, expected.size()), "more lines than korvanis writes: " + std::to_string(expected.size()) +
                                         " for test " + std::to_string(entry.number) + " with -m " +
                                         std::to_string(megabytes));
  if (lines.size() < expected.size())
    fail(where, std::to_string(lines.size()) + " lines where korvanis writes " + std::to_string(expected.size()) +
                    " for test " + std::to_string(entry.number) + " with -m " + std::to_string(megabytes));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const pointer line_at = at(where, i);
    const json &line = object_at(lines[i], line_at);
    // The loaded latency test has the delay and the load on its lines where the others may have
    // workers; each set is refused in the other kind.
    if (loaded)
      only_members(
          line, line_at,
          {"label", "bytes", "where", "best", "median", "worst", "repeats", "worker_spread", "delay_ns", "load"});
    else
      only_members(line, line_at,
                   {"label", "bytes", "where", "best", "median", "worst", "repeats", "worker_spread", "workers"});
    run_line read;
    read.label = short_text(member(line, line_at, "label"), at(line_at, "label"));
    const auto &[label, bytes] = expected[i];
    if (read.label != label)
      fail(at(line_at, "label"),
           "the label does not fit test " + std::to_string(entry.number) + ": korvanis writes \"" + label + "\" here");
    read.bytes = whole_number(member(line, line_at, "bytes"), at(line_at, "bytes"), 1, most_megabytes * megabyte);
    if (read.bytes != bytes) {
      // The doubling explains the lines between the first and the last. The last holds the -m
      // size, which need not be a double of the one before, so its message gives the bytes alone.
      const bool doubling = blocks && i > 0 && i + 1 < expected.size();
      fail(at(line_at, "bytes"), doubling ? "block sizes double from 1 Kb: " + std::to_string(bytes) + " is expected"
                                          : std::to_string(bytes) + " bytes are expected for " + label);
    }
    // Written by newer korvanis: the cache level that held the line's data, or memory; null when
    // korvanis knew no cache (then the place is derived, derive_places).
    if (const auto where = line.find("where");
        where != line.end() && !where->is_null() &&
        std::find(data_places.begin(), data_places.end(), *where) == data_places.end())
      fail(at(line_at, "where"), "korvanis writes L1, L2, L3, L4, memory or null here");
    read.best = positive_figure(member(line, line_at, "best"), at(line_at, "best"));
    read.median = positive_figure(member(line, line_at, "median"), at(line_at, "median"));
    read.worst = positive_figure(member(line, line_at, "worst"), at(line_at, "worst"));
    read.repeats = whole_number(member(line, line_at, "repeats"), at(line_at, "repeats"), 1, 1'000'000);
    // Written by newer korvanis: the slowest worker's time over the fastest's, never below 1.
    if (const auto spread = line.find("worker_spread"); spread != line.end())
      if (positive_figure(*spread, at(line_at, "worker_spread")) < 1)
        fail(at(line_at, "worker_spread"), "a spread across workers is at least 1");
    // Already checked against data_places above. A null or missing place leaves the one run_line
    // starts with, for derive_places to look at.
    if (std::optional<std::string> place = optional_text(line, line_at, "where"))
      read.where = std::move(*place);
    if (loaded)
      read_load(line, line_at, i);
    // Written by newer korvanis with several workers: each one's CPU and time in the best repeat.
    if (const auto workers = line.find("workers"); workers != line.end())
      read_workers(*workers, at(line_at, "workers"), into.threads);
    into.lines.push_back(std::move(read));
  }
}

// Test 10's pairs: every pair of `threads` CPUs once, from the lower number to the higher, and
// the median, lowest and highest of them.
void read_pairs(const json &doc, const pointer &where, std::size_t threads, run_test &into)
{
  whole_number(member(doc, where, "round_trips"), at(where, "round_trips"), 1, std::uint64_t{1} << 32);
  const pointer pairs_at = at(where, "pairs");
  const json &pairs = member(doc, where, "pairs");
  // read_test has made sure of at least 2 threads, so there is at least one pair and the sorted
  // list below is never empty. 4 CPUs make 4 * 3 / 2 = 6 pairs.
  const std::size_t expected = threads * (threads - 1) / 2;
  if (!pairs.is_array() || pairs.size() != expected)
    fail(pairs_at, "an array of the " + std::to_string(expected) + " pairs of " + std::to_string(threads) +
                       " CPUs is expected here");
  // The count of pairs alone is not enough. With 3 threads, 0-1, 0-2 and 0-3 are three different
  // pairs but touch 4 CPUs, so they are refused; 0-1, 0-2 and 1-2 touch 3 and pass.
  std::set<std::pair<int, int>> seen;
  std::set<int> cpus;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const pointer pair_at = at(pairs_at, i);
    const json &pair = object_at(pairs[i], pair_at);
    only_members(pair, pair_at, {"from", "to", "ns"});
    run_pair read;
    read.from = static_cast<int>(whole_number(member(pair, pair_at, "from"), at(pair_at, "from"), 0, most_threads));
    read.to = static_cast<int>(whole_number(member(pair, pair_at, "to"), at(pair_at, "to"), 0, most_threads));
    if (read.from >= read.to)
      fail(at(pair_at, "to"), "a pair goes from the lower CPU number to the higher");
    // The numbers are known to be in rising order by now, so the same two CPUs cannot come back
    // reversed as another pair.
    if (!seen.insert({read.from, read.to}).second)
      fail(pair_at, "each pair comes once");
    cpus.insert(read.from);
    cpus.insert(read.to);
    read.ns = positive_figure(member(pair, pair_at, "ns"), at(pair_at, "ns"));
    into.pairs.push_back(read);
  }
  // As many distinct pairs as the pairs of `threads` CPUs, over that many CPUs: all of them.
  if (cpus.size() != threads)
    fail(pairs_at, "the pairs are of " + std::to_string(cpus.size()) + " CPUs, not of the " + std::to_string(threads) +
                       " the test ran on");
  std::vector<double> sorted;
  for (const run_pair &pair : into.pairs)
    sorted.push_back(pair.ns);
  std::sort(sorted.begin(), sorted.end());
  // The figures 40, 50, 60 and 90 have their middle at 2, and their median is (50 + 60) / 2 = 55;
  // of three figures the one at 1 is taken.
  const std::size_t middle = sorted.size() / 2;
  const double median = sorted.size() % 2 == 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
  into.pairs_median = positive_figure(member(doc, where, "median"), at(where, "median"));
  // Each pair's figure is rounded as printed, the median taken before.
  if (std::abs(into.pairs_median - median) > 0.0051)
    fail(at(where, "median"), "the median is the middle of the pairs' figures");
  // Compared exactly, unlike the median: the lowest and highest are figures of the pairs
  // themselves, and the same digits parse to the same double.
  if (positive_figure(member(doc, where, "lowest"), at(where, "lowest")) != sorted.front())
    fail(at(where, "lowest"), "the lowest is the smallest of the pairs' figures");
  if (positive_figure(member(doc, where, "highest"), at(where, "highest")) != sorted.back())
    fail(at(where, "highest"), "the highest is the largest of the pairs' figures");
}

// Checks without storing anything in the run_test; the pages are kept in the canonical text.
void read_pages(const json &value, const pointer &where)
{
  const json &pages = object_at(value, where);
  only_members(pages, where, {"asked", "bytes", "huge_bytes"});
  const json &asked = member(pages, where, "asked");
  if (!asked.is_null() && asked != "4k" && asked != "2m")
    fail(at(where, "asked"), "korvanis asks for 4k or 2m pages, or null for its default");
  const std::uint64_t bytes =
      whole_number(member(pages, where, "bytes"), at(where, "bytes"), 0, std::uint64_t{1} << 50);
  // The huge pages are a share of the bytes, so the bytes just read are their upper bound.
  whole_number(member(pages, where, "huge_bytes"), at(where, "huge_bytes"), 0, bytes);
}

// The CPU's name belongs to the run, not to the test: parse_run takes it when the system names no
// processor.
struct test_read {
  run_test test;
  std::optional<std::string> cpu;
};

// The order of the steps matters: the number picks the table's row, the row decides which members
// may appear, and the threads and megabytes must be known before the lines can be checked.
// in_suite tells an element of a suite, which may not bring a system of its own.
test_read read_test(const json &value, const pointer &where, bool in_suite)
{
  const json &doc = object_at(value, where);
  const json &number = member(doc, where, "test");
  const run_test_entry *entry = number.is_number_integer() ? run_test_of(number.get<int>()) : nullptr;
  if (entry == nullptr)
    fail(at(where, "test"), "unknown test " + number.dump() + ": korvanis runs tests " +
                                std::to_string(first_run_test) + " to " + std::to_string(last_run_test));
  const bool pairs = entry->kind == run_test_kind::core_to_core;
  std::vector<std::string_view> members{"test", "name",  "kernels", "threads", "gigabytes", "megabytes",
                                        "unit", "cpu",   "lines",   "average", "seconds"};
  if (!in_suite)
    members.push_back("system");
  if (pairs)
    members.insert(members.end(), {"round_trips", "pairs", "median", "lowest", "highest"});
  else
    members.push_back("pages");
  only_members(doc, where, members);
  test_read read;
  read.test.test = entry->number;
  if (short_text(member(doc, where, "name"), at(where, "name")) != entry->name)
    fail(at(where, "name"), "test " + std::to_string(entry->number) + " is \"" + std::string(entry->name) + "\"");
  read.test.kernels = short_text(member(doc, where, "kernels"), at(where, "kernels"));
  // Test 7 runs on one thread, test 8 needs a chase and at least one load, test 10 a pair of CPUs.
  const std::uint64_t least_threads = pairs || entry->kind == run_test_kind::loaded_latency ? 2 : 1;
  const std::uint64_t most = entry->kind == run_test_kind::latency ? 1 : most_threads;
  read.test.threads = whole_number(member(doc, where, "threads"), at(where, "threads"), least_threads, most);
  // Goes by the unit, so it holds for tests 7, 8 and 10, not just for the kind called latency.
  const bool latency = entry->unit == "ns";
  const json &gigabytes = member(doc, where, "gigabytes");
  if (positive_figure(gigabytes, at(where, "gigabytes")) > most_gigabytes)
    fail(at(where, "gigabytes"), "korvanis moves at most 1000 Gb per pass");
  const std::uint64_t megabytes =
      whole_number(member(doc, where, "megabytes"), at(where, "megabytes"), 1, most_megabytes);
  read.test.gigabytes = gigabytes.get<double>();
  read.test.megabytes = megabytes;

  const pointer unit_at = at(where, "unit");
  const json &unit = object_at(member(doc, where, "unit"), unit_at);
  only_members(unit, unit_at, {"name", "bytes"});
  read.test.unit = short_text(member(unit, unit_at, "name"), at(unit_at, "name"));
  const std::string expected_unit(entry->unit);
  if (read.test.unit != expected_unit)
    fail(at(unit_at, "name"), "test " + std::to_string(entry->number) + " is measured in " + expected_unit);
  const json &unit_bytes = member(unit, unit_at, "bytes");
  if (latency ? !unit_bytes.is_null() : unit_bytes != json(megabyte))
    fail(at(unit_at, "bytes"), latency ? "a time has no bytes: null is expected" : "a Mb is 1048576 bytes");

  read.cpu = optional_text(doc, where, "cpu");
  read_lines(member(doc, where, "lines"), at(where, "lines"), *entry, megabytes, read.test);
  if (pairs)
    read_pairs(doc, where, read.test.threads, read.test);
  // Written by newer korvanis: the pages asked for and what the arrays got.
  if (const auto pages = doc.find("pages"); pages != doc.end())
    read_pages(*pages, at(where, "pages"));

  const auto average = doc.find("average");
  // Every kind may pass only_members with an average, so that a wrong one gets the message below.
  // There even a null average is refused.
  if (entry->kind == run_test_kind::mem) {
    read.test.average = positive_figure(member(doc, where, "average"), at(where, "average"));
    // Each best is rounded to hundredths before the mean is taken, and the document's mean may be
    // rounded itself, which moves it by up to 0.005; the rest of the tolerance is for floating
    // point. 10.01 and three times 10.02 have the mean 10.0175, so an average of 10.02 passes.
    double sum = 0;
    for (const run_line &line : read.test.lines)
      sum += std::round(line.best * 100) / 100;
    if (std::abs(sum / static_cast<double>(read.test.lines.size()) - *read.test.average) > 0.0051)
      fail(at(where, "average"), "the average is the mean of the four figures");
  } else if (average != doc.end()) {
    fail(at(where, "average"), "only mem tests have an average");
  }
  const pointer seconds_at = at(where, "seconds");
  const json &times = object_at(member(doc, where, "seconds"), seconds_at);
  only_members(times, seconds_at, {"run", "check"});
  seconds(member(times, seconds_at, "run"), at(seconds_at, "run"));
  seconds(member(times, seconds_at, "check"), at(seconds_at, "check"));
  return read;
}

// What a user typed for korvanis (--memory): at most 256 characters, none of them a control
// character; the parser has already checked that it is UTF-8.
void user_text(const json &value, const pointer &where)
{
  if (!value.is_string())
    fail(where, "a text is expected here");
  std::size_t characters = 0;
  const std::string &text = value.get_ref<const std::string &>();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // The control characters U+0080 to U+009F are written 0xC2 0x80 to 0xC2 0x9F in UTF-8. From
    // 0xC2 0xA0 on the same first byte begins ordinary characters, such as the micro sign.
    const bool c1 = byte == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xa0;
    // Stricter than short_text: a tab is refused as well, and a stored run gets no exception.
    if (byte < 0x20 || byte == 0x7f || c1)
      fail(where, "a text without control characters is expected here");
    // Continuation bytes have the form 10xxxxxx, so only the first byte of each character counts:
    // a micro sign followed by s is three bytes and two characters.
    characters += (byte & 0xc0) != 0x80;
  }
  if (characters > most_text_characters)
    fail(where, "a text of at most " + std::to_string(most_text_characters) + " characters is expected here");
}

// What korvanis writes in `system`, member by member, each with its bound: all that is kept of a
// document's system, so that a stored run costs no more to show than korvanis's own. A "*" in a
// path is each element of an array. Any of them may be null (korvanis could not tell); members
// beyond these are dropped.
enum class system_value { text, user_text, whole, flag };
struct system_member {
  std::string_view path;
  system_value kind;
  std::uint64_t least = 0, most = most_text_bytes; // a whole number's range; a text's bytes
};
constexpr std::uint64_t most_small_count = 1 << 16;
// The count is part of the type: it goes up with each row added and down with each one removed, or
// an empty row would be left at the end.
constexpr std::array<system_member, 27> system_members{{
    {"processor/model_name", system_value::text},
    {"processor/vendor", system_value::text},
    {"processor/family", system_value::whole, 0, most_small_count},
    {"processor/model", system_value::whole, 0, most_small_count},
    {"processor/stepping", system_value::whole, 0, most_small_count},
    {"processor/cpus", system_value::whole, 0, most_threads},
    {"processor/online_cpus", system_value::whole, 0, most_threads},
    {"processor/cores", system_value::whole, 0, most_threads},
    {"processor/threads_per_core", system_value::whole, 0, most_small_count},
    {"processor/sockets", system_value::whole, 0, most_small_count},
    {"processor/numa_nodes", system_value::whole, 0, most_small_count},
    {"caches/*/level", system_value::whole, 0, 9},
    {"caches/*/type", system_value::text},
    {"caches/*/bytes", system_value::whole, 0, std::uint64_t{1} << 50},
    {"caches/*/shared_by", system_value::whole, 0, most_threads},
    {"memory/bytes", system_value::whole, 0, std::uint64_t{1} << 60},
    {"memory/transparent_huge_pages", system_value::text},
    {"memory/type", system_value::text},
    {"memory/speed_mts", system_value::whole, 1, 100'000},
    {"memory/channels", system_value::whole, 1, 4096},
    {"memory/description", system_value::user_text},
    {"kernel", system_value::text},
    {"distribution", system_value::text},
    {"hypervisor", system_value::flag},
    {"korvanis/version", system_value::text},
    {"korvanis/kernels", system_value::text},
    {"date", system_value::text},
}};

// Copies the member at `path` of `from` into `into`, checked against its bound.
void keep_member(const json &from, json &into, std::string_view path, const pointer &where, const system_member &member)
{
  const std::size_t slash = path.find('/');
  const std::string_view name = path.substr(0, slash);
  const std::string_view rest = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  if (name == "*") {
    // An array for certain: the step before checked it on seeing the "*" ahead. The bound keeps a
    // long array from being copied.
    if (from.size() > most_caches)
      fail(at(where, most_caches), "korvanis describes at most " + std::to_string(most_caches) + " of these");
    // The first row that comes through an array creates it and its elements; the later rows find
    // them there and add their members to the same elements, index by index.
    if (!into.is_array())
      into = json::array();
    for (std::size_t i = 0; i < from.size(); ++i) {
      if (into.size() <= i)
        into.push_back(json::object());
      keep_member(object_at(from[i], at(where, i)), into[i], rest, at(where, i), member);
    }
    return;
  }
  const auto found = from.find(name);
  // A member that was not sent is left out, not filled in as null.
  if (found == from.end())
    return;
  const pointer member_at = at(where, name);
  const std::string key(name);
  // A null at any step is kept and ends the walk, so a memory of null stays null instead of
  // failing as something that is not an object.
  if (found->is_null()) {
    into[key] = nullptr;
    return;
  }
  if (!rest.empty()) {
    const bool array = rest.front() == '*';
    if (array ? !found->is_array() : !found->is_object())
      fail(member_at, array ? "an array is expected here" : "an object is expected here");
    // into[key] creates the member as null, and the first value kept inside makes it an object. An
    // object in which nothing is known therefore ends as null.
    keep_member(*found, into[key], rest, member_at, member);
    return;
  }
  switch (member.kind) {
  case system_value::text: into[key] = short_text(*found, member_at, member.most); break;
  case system_value::user_text:
    user_text(*found, member_at);
    into[key] = *found;
    break;
  case system_value::whole: into[key] = whole_number(*found, member_at, member.least, member.most); break;
  case system_value::flag:
    if (!found->is_boolean())
      fail(member_at, "true or false is expected here");
    into[key] = *found;
    break;
  }
}

// Builds a new object instead of erasing from the one sent, so nothing gets through that no row of
// the table names.
json kept_system(const json &value, const pointer &where)
{
  const json &system = object_at(value, where);
  json kept = json::object();
  for (const system_member &member : system_members)
    keep_member(system, kept, member.path, where, member);
  return kept;
}

// The memory's type, speed and channels as korvanis found them, and what its user added, in words:
// "DDR5, 4800 MT/s, 2 channels, two 16 Gb sticks"; "" when nothing is known. kept_system checked them.
std::string read_memory(const json &system)
{
  const auto memory = system.find("memory");
  if (memory == system.end() || !memory->is_object())
    return "";
  std::vector<std::string> parts;
  if (const auto type = memory->find("type"); type != memory->end() && type->is_string())
    parts.push_back(type->get<std::string>());
  // whole_number's result was stored as an unsigned integer, which is why a kept number passes the
  // is_number_unsigned test below. The singular is for one channel: "1 channel", but "2 channels".
  for (const auto &[name, unit] : {std::pair<std::string_view, std::string_view>{"speed_mts", " MT/s"},
                                   {"channels", " channels"}})
    if (const auto number = memory->find(name); number != memory->end() && number->is_number_unsigned()) {
      const std::uint64_t n = number->get<std::uint64_t>();
      parts.push_back(std::to_string(n) + std::string(name == "channels" && n == 1 ? " channel" : unit));
    }
  if (const auto text = memory->find("description"); text != memory->end() && text->is_string())
    parts.push_back(text->get<std::string>());
  std::string words;
  for (const std::string &part : parts)
    words += (words.empty() ? "" : ", ") + part;
  return words;
}

// The machine as korvanis describes it, as kept_system left it.
void read_system(const json &system, const pointer &where, run_document &into)
{
  // Each part may be missing or null, and then leaves its member of the run as it was.
  if (const auto processor = system.find("processor"); processor != system.end() && !processor->is_null()) {
    const pointer processor_at = at(where, "processor");
    if (auto model = optional_text(object_at(*processor, processor_at), processor_at, "model_name"))
      into.processor = *model;
  }
  if (auto date = optional_text(system, where, "date"))
    into.date = *date;
  if (const auto caches = system.find("caches"); caches != system.end() && !caches->is_null()) {
    const pointer caches_at = at(where, "caches");
    if (!caches->is_array())
      fail(caches_at, "an array of caches is expected here");
    for (std::size_t i = 0; i < caches->size(); ++i) {
      const pointer cache_at = at(caches_at, i);
      const json &cache = object_at((*caches)[i], cache_at);
      run_cache read;
      read.level = static_cast<int>(whole_number(member(cache, cache_at, "level"), at(cache_at, "level"), 1, 9));
      // korvanis writes null for what the kernel did not say; such a cache tells nothing.
      const json &type = member(cache, cache_at, "type"), &bytes = member(cache, cache_at, "bytes");
      // The cache stays in the kept system but not in run.caches, so neither the places nor the
      // headlines count with it.
      if (type.is_null() || bytes.is_null())
        continue;
      read.type = short_text(type, at(cache_at, "type"));
      read.bytes = whole_number(bytes, at(cache_at, "bytes"), 1, std::uint64_t{1} << 50);
      into.caches.push_back(std::move(read));
    }
  }
  into.memory = read_memory(system);
}

// A line's streams of its arrays, for the mem tests' kernels: Copy and Scale two, Add and Triad three.
std::uint64_t mem_streams(std::string_view label) { return label == "Add" || label == "Triad" ? 3 : 2; }

// Where korvanis did not say where a line's data lived, what the document's caches and sizes tell,
// by korvanis's own rule: one thread's bytes against a core's own cache, all threads' against the
// last level, which cores share. The read/write mix's streams are not in its document: unknown.
void derive_places(run_document &run)
{
  // Instruction caches hold no data. Once sorted by level, the last entry is the last level. With
  // no data cache known the places stay unknown.
  std::vector<run_cache> data;
  for (const run_cache &c : run.caches)
    if (c.type != "Instruction")
      data.push_back(c);
  if (data.empty())
    return;
  std::sort(data.begin(), data.end(), [](const run_cache &a, const run_cache &b) { return a.level < b.level; });
  const auto place = [&](std::uint64_t bytes_per_thread, std::uint64_t threads) {
    // With an L1 of 32 Kb, an L2 of 1024 Kb, an L3 of 16384 Kb and 4 threads, 512 Kb a thread are
    // in L2. 8192 Kb a thread are too many for L2, and 4 * 8192 = 32768 Kb too many for the shared
    // L3: memory.
    for (std::size_t i = 0; i < data.size(); ++i)
      if ((i + 1 < data.size() ? bytes_per_thread : bytes_per_thread * threads) <= data[i].bytes)
        return "L" + std::to_string(data[i].level);
    return std::string("memory");
  };
  for (run_test &t : run.tests) {
    const run_test_kind kind = run_test_of(t.test)->kind;
    if (kind == run_test_kind::mix)
      continue;
    // For tests 7 and 8 a line's bytes count once, even though test 8 runs on two threads or more.
    const bool alone = kind == run_test_kind::latency || kind == run_test_kind::loaded_latency;
    // A place the document gave is left alone. A mem line's bytes are those of one array, so Triad
    // with arrays of 8 Mb counts 24 Mb a thread.
    for (run_line &line : t.lines)
      if (line.where == unknown_place)
        line.where = place(kind == run_test_kind::mem ? mem_streams(line.label) * line.bytes : line.bytes,
                           alone ? 1 : t.threads);
  }
}

} // namespace

// A number from outside, as in a document or a key, needs the null test. The number of a test that
// has been read came from the table, so its callers dereference the result at once.
const run_test_entry *run_test_of(int number)
{
  if (number < first_run_test || number > last_run_test)
    return nullptr;
  return &run_tests[static_cast<std::size_t>(number - first_run_test)];
}

// The largest count among the tests. A suite with 8 threads in tests 1 to 6, one in test 7 and 16
// CPUs in test 10 gives 8; test 10 as the one test of a run gives its own 16.
std::size_t run_document::threads() const
{
  // Test 10 counts the CPUs it paired, not worker threads: a suite's are those of its other tests.
  std::size_t most = 0;
  for (const run_test &t : tests)
    if (run_test_of(t.test)->kind != run_test_kind::core_to_core || tests.size() == 1)
      most = std::max(most, t.threads);
  return most;
}

// The shift drops any part of a MiB, so the message is exact when the limit is a whole number of
// them.
std::string run_size_refusal() { return "a run holds at most " + std::to_string(max_run_bytes >> 20) + " MiB"; }

// A "tests" member at the top tells a suite from the document of a single test. The cheap bounds
// come first, then syntax, then content; places, processor and canonical text are derived once all
// of that has passed. The canonical text is the library's own printing, with sorted names and no
// spacing, so documents that differ in layout alone give the same one.
run_document parse_run(std::string_view text)
{
  if (text.size() > max_run_bytes)
    fail("", run_size_refusal());
  // Before the JSON library, whose printing and comparing recurse once per level.
  if (const std::optional<std::string> where = nested_too_deep(text, most_run_nesting))
    fail(*where, "korvanis nests at most " + std::to_string(most_run_nesting) + " levels");
  json doc;
  // parse_error derives from json::exception, so its handler must stand first. What is left for
  // the second is a number such as 1e400.
  try {
    doc = json::parse(text);
  } catch (const json::parse_error &e) {
    fail("", "not JSON: the text breaks off or is wrong at byte " + std::to_string(e.byte));
  } catch (const json::exception &) {
    fail("", "not JSON: a number beyond the range of a double");
  }
  const pointer root, suite_at = at(root, "suite"), system_at = at(root, "system"), options_at = at(root, "options"),
                     tests_at = at(root, "tests");
  const json &top = object_at(doc, root);
  run_document run;
  std::optional<std::string> cpu;
  if (top.contains("tests")) {
    only_members(top, root, {"suite", "system", "options", "tests"});
    if (member(top, root, "suite") != "all")
      fail(suite_at, "korvanis writes the suite of -b all as \"all\"");
    // Only that it is there and is an object: kept_system checks the content further down, for
    // both shapes of document.
    object_at(member(top, root, "system"), system_at);
    const json &options = object_at(member(top, root, "options"), options_at);
    only_members(options, options_at, {"gigabytes", "megabytes", "threads", "latency_threads"});
    if (positive_figure(member(options, options_at, "gigabytes"), at(options_at, "gigabytes")) > most_gigabytes)
      fail(at(options_at, "gigabytes"), "korvanis moves at most 1000 Gb per pass");
    whole_number(member(options, options_at, "megabytes"), at(options_at, "megabytes"), 1, most_megabytes);
    const std::uint64_t threads =
        whole_number(member(options, options_at, "threads"), at(options_at, "threads"), 1, most_threads);
    whole_number(member(options, options_at, "latency_threads"), at(options_at, "latency_threads"), 1, 1);
    const json &tests = member(top, root, "tests");
    if (!tests.is_array() || tests.empty())
      fail(tests_at, "an array of at least one test's document is expected here");
    // Each test has its own -g and -m, where none was given its own default: its lines are
    // checked against its own.
    for (std::size_t i = 0; i < tests.size(); ++i) {
      const pointer test_at = at(tests_at, i);
      // Asked before read_test, so that a test which is sent alone gets this message and not one
      // about its members. The contains test must come before the brackets: on a constant document
      // they need the member to exist.
      if (tests[i].is_object() && tests[i].contains("test") && tests[i]["test"].is_number_integer() &&
          sent_alone(tests[i]["test"].get<std::int64_t>()))
        fail(at(test_at, "test"), "a suite holds tests 1 to 7 and 10; korvanis sends test " + tests[i]["test"].dump() +
                                      " alone");
      test_read read = read_test(tests[i], test_at, true);
      // Rising numbers rule out repeats and disorder at once: tests 1, 3, 7 pass, while 3, 1 and
      // 3, 3 do not. Gaps are allowed.
      if (!run.tests.empty() && read.test.test <= run.tests.back().test)
        fail(at(test_at, "test"), "a suite holds each test once, in order");
      const run_test_kind kind = run_test_of(read.test.test)->kind;
      // Test 7 has its one thread and test 10 counts CPUs, so neither is held to the suite's
      // option.
      if (kind != run_test_kind::latency && kind != run_test_kind::core_to_core && read.test.threads != threads)
        fail(at(test_at, "threads"), "tests 1 to 6 of a suite run on its " + std::to_string(threads) + " threads");
      // The first test that names a CPU gives it to the run; those with null or no name are passed
      // over.
      if (!cpu)
        cpu = read.cpu;
      run.tests.push_back(std::move(read.test));
    }
  } else {
    test_read read = read_test(top, root, false);
    cpu = read.cpu;
    run.tests.push_back(std::move(read.test));
  }
  // Optional for a single test, whereas a suite without it has already failed above.
  if (const auto system = top.find("system"); system != top.end()) {
    // The reduced copy is what read_system reads, what run.system holds and what replaces the sent
    // one in the document, so the three cannot disagree. It is printed before it is moved away.
    json kept = kept_system(*system, system_at);
    read_system(kept, system_at, run);
    run.system = kept.dump();
    doc["system"] = std::move(kept);
  }
  // Has to follow read_system, which stores the caches this compares against.
  derive_places(run);
  // The system's model name goes before the one a test gave.
  if (run.processor.empty() && cpu)
    run.processor = *cpu;
  // A stored run's text is what was kept: writing it again would cost every view as much as the parse.
  if (!reading_stored_run)
    run.canonical = doc.dump();
  return run;
}

// The flag covers one parse on this thread. The local object's destructor clears it even when
// parse_run throws; left set, the next run taken on the thread would skip the control-character
// check and get no canonical text.
run_document parse_stored_run(std::string_view text)
{
  reading_stored_run = true;
  struct read_as_sent_again {
    ~read_as_sent_again() { reading_stored_run = false; }
  } afterwards;
  return parse_run(text);
}

namespace {

// Tests 1 to 3 and 4 to 6 measure the same things, so without the suffix "2.l1" and "5.l1" would
// both be called "L1 read". From 7 on the names differ by themselves.
std::string kind_suffix(int test) { return test >= 7 ? "" : (test <= 3 ? " (integer)" : " (floating point)"); }

// The test a headline key names ("10.median": test 10), null when it names none; `what` the rest.
const run_test_entry *test_of_key(std::string_view key, std::string_view &what)
{
  const std::size_t dot = key.find('.');
  // One or two characters must stand before the dot, which keeps the number below 100. "10.median"
  // passes; ".median", "100.l1" and "median" do not.
  if (dot == 0 || dot > 2 || dot == std::string_view::npos)
    return nullptr;
  int number = 0;
  for (char c : key.substr(0, dot)) {
    if (c < '0' || c > '9')
      return nullptr;
    number = number * 10 + (c - '0');
  }
  // Set before the number is looked up, so "42.l1" returns null with `what` at "l1", while a key
  // that fails earlier leaves `what` alone. headline_order makes use of both.
  what = key.substr(dot + 1);
  return run_test_of(number);
}

// The data caches by level, 0 when unknown; an L1 of 32 Kb when the document names none.
std::array<std::uint64_t, 3> data_caches(const run_document &run)
{
  // Index 0 is L1. Where the document lists several data caches of one level, the last of them
  // counts; an L4 is passed over.
  std::array<std::uint64_t, 3> sizes{};
  for (const run_cache &c : run.caches)
    if (c.level >= 1 && c.level <= 3 && c.type != "Instruction")
      sizes[static_cast<std::size_t>(c.level - 1)] = c.bytes;
  if (sizes[0] == 0)
    sizes[0] = 32 * kilobyte;
  return sizes;
}


// The mem tests' average moves the largest of their kernels' data: the deepest of their places.
std::string deepest_place(const std::vector<run_line> &lines)
{
  // Sorts below every real level, so the first line replaces it. One unknown place makes the
  // answer unknown, since that line might be the deepest; L1, L2, L2 and L3 give L3.
  std::string deepest = "L0";
  for (const run_line &line : lines) {
    if (line.where == unknown_place)
      return std::string(unknown_place);
    if (deepest != "memory" && (line.where == "memory" || line.where > deepest))
      deepest = line.where;
  }
  return deepest;
}

} // namespace

std::string place_text(std::string_view where)
{
  return where == unknown_place ? "in an unknown place" : "in " + std::string(where);
}

std::string settings_text(const run_test &t)
{
  const std::string kernels_and_threads =
      t.kernels + " kernels, " + std::to_string(t.threads) + (t.threads == 1 ? " thread" : " threads");
  // Test 10 takes no -g or -m: those its document records did not shape it.
  if (run_test_of(t.test)->kind == run_test_kind::core_to_core)
    return kernels_and_threads;
  char gigabytes[32];
  // %g leaves out trailing zeros, so 2 gigabytes print as "2" and half a one as "0.5"; with its
  // six digits the text is far shorter than the buffer.
  std::snprintf(gigabytes, sizeof gigabytes, "%g", t.gigabytes);
  return "-g " + std::string(gigabytes) + ", -m " + std::to_string(t.megabytes) + ", " + kernels_and_threads;
}

// Looks at the first and last line alone: "data in L1 to memory" for a curve, "data in L2" when
// both ends agree. Test 10 has no lines and gives "".
std::string places_text(const run_test &t)
{
  if (t.lines.empty())
    return "";
  const std::string &first = t.lines.front().where, &last = t.lines.back().where;
  return "data " + place_text(first) + (first == last ? "" : " to " + last);
}

// A key that names no test counts as having a place; core to core is the one exception.
bool has_place(std::string_view key)
{
  std::string_view what;
  const run_test_entry *entry = test_of_key(key, what);
  return entry == nullptr || entry->kind != run_test_kind::core_to_core;
}

std::string ran_with_text(const run_document &run)
{
  // Tests with the same settings and places share one entry, in the order each text first appears,
  // which a map would lose. The result reads like "tests 1, 2: ...; test 7: ...".
  std::vector<std::pair<std::string, std::vector<int>>> alike;
  for (const run_test &t : run.tests) {
    const std::string places = places_text(t);
    const std::string text = settings_text(t) + (places.empty() ? "" : ", " + places);
    const auto found = std::find_if(alike.begin(), alike.end(), [&](const auto &a) { return a.first == text; });
    if (found == alike.end())
      alike.push_back({text, {t.test}});
    else
      found->second.push_back(t.test);
  }
  std::string whole;
  for (const auto &[text, tests] : alike) {
    std::string numbers;
    for (int test : tests)
      numbers += (numbers.empty() ? "" : ", ") + std::to_string(test);
    whole += (whole.empty() ? "" : "; ") + std::string(tests.size() == 1 ? "test " : "tests ") + numbers + ": " + text;
  }
  return whole;
}

// "5.l2" gives "L2 read (floating point)", "3.triad" gives "Triad (integer)" and "7.memory" gives
// "Memory latency". A key that is no headline comes back unchanged, and headline_keys relies on
// that to tell which keys exist.
std::string headline_name(std::string_view key)
{
  std::string_view what_key;
  const run_test_entry *entry = test_of_key(key, what_key);
  if (entry == nullptr)
    return std::string(key);
  const std::string suffix = kind_suffix(entry->number);
  if (entry->kind == run_test_kind::core_to_core)
    return what_key == "median" ? "Core to core latency (median pair)" : std::string(key);
  if (entry->kind == run_test_kind::loaded_latency)
    return what_key == "loaded"     ? "Latency under full load"
           : what_key == "unloaded" ? "Latency without load"
                                    : std::string(key);
  if (entry->kind == run_test_kind::mix)
    return what_key == "reads"    ? "Reads only"
           : what_key == "writes" ? "Writes only"
           : what_key == "1to1"   ? "1 to 1 read/write mix"
                                  : std::string(key);
  if (entry->kind == run_test_kind::mem) {
    if (what_key == "average")
      return "Mem average" + suffix;
    for (std::string_view label : mem_labels) {
      std::string lower(label);
      lower[0] = static_cast<char>(lower[0] - 'A' + 'a');
      if (what_key == lower)
        return std::string(label) + suffix;
    }
    return std::string(key);
  }
  // What is left are the curve tests: load latency, writing and reading.
  const std::string what = entry->kind == run_test_kind::latency   ? " latency"
                           : entry->kind == run_test_kind::writing ? " write"
                                                                   : " read";
  if (what_key == "memory")
    return "Memory" + what + suffix;
  // Levels 1 to 3, the same ones data_caches knows; "l4" is no headline.
  if (what_key.size() == 2 && what_key[0] == 'l' && what_key[1] >= '1' && what_key[1] <= '3')
    return "L" + std::string(1, what_key[1]) + what + suffix;
  return std::string(key);
}

// Goes by the unit: a time is better low, a rate better high. A key that names no test is treated
// as a rate.
bool higher_is_better(std::string_view key)
{
  std::string_view what;
  const run_test_entry *entry = test_of_key(key, what);
  return entry == nullptr || entry->unit != "ns";
}

namespace {

// The order here is the order of headlines within a test, which headline_order takes from the
// position. A new kind of headline needs its word here, or headline_keys would never list it.
constexpr std::array<std::string_view, 15> headline_within{"l1",       "l2",    "l3",    "memory",  "copy",
                                                           "scale",    "add",   "triad", "average", "loaded",
                                                           "unloaded", "reads", "1to1",  "writes",  "median"};

} // namespace

// Tries every word with every test and keeps what headline_name has a name for: "1.l1" becomes "L1
// write (integer)" and stays, "1.loaded" comes back as it was and is dropped.
std::vector<std::string> headline_keys()
{
  std::vector<std::string> keys;
  for (const run_test_entry &entry : run_tests)
    for (std::string_view within : headline_within) {
      const std::string key = std::to_string(entry.number) + "." + std::string(within);
      if (headline_name(key) != key)
        keys.push_back(key);
    }
  return keys;
}

// The test's number times 100 plus the word's position, so tests never mix: "1.memory" is 103 and
// "10.median" is 1014. An unknown word comes last within its test, and a key of no test after all
// the tests.
int headline_order(std::string_view key)
{
  const auto &within = headline_within;
  std::string_view what = key;
  const run_test_entry *entry = test_of_key(key, what);
  const int test = entry == nullptr ? last_run_test + 1 : entry->number;
  const auto found = std::find(within.begin(), within.end(), what);
  return test * 100 + static_cast<int>(found - within.begin());
}

std::vector<headline> headlines_of(const run_document &run)
{
  std::vector<headline> found;
  const std::array<std::uint64_t, 3> caches = data_caches(run);
  // Never 0, since data_caches assumes an L1 when none is named.
  const std::uint64_t last_cache = *std::max_element(caches.begin(), caches.end());
  const auto add = [&](const run_test &t, const std::string &what, double value, const std::string &where) {
    const std::string key = std::to_string(t.test) + "." + what;
    found.push_back({t.test, key, headline_name(key), value, higher_is_better(key), t.threads, where});
  };
  for (const run_test &t : run.tests) {
    const run_test_entry &entry = *run_test_of(t.test);
    if (entry.kind == run_test_kind::mem) {
      for (const run_line &line : t.lines) {
        std::string what = line.label;
        what[0] = static_cast<char>(what[0] - 'A' + 'a');
        add(t, what, line.best, line.where);
      }
      // parse_run requires the average of a mem test, so it is there to dereference.
      add(t, "average", *t.average, deepest_place(t.lines));
      continue;
    }
    if (entry.kind == run_test_kind::loaded_latency) {
      // The first line is the one with a delay of 0, the heaviest load; the last is the one
      // without load.
      add(t, "loaded", t.lines.front().best, t.lines.front().where);
      add(t, "unloaded", t.lines.back().best, t.lines.back().where);
      continue;
    }
    if (entry.kind == run_test_kind::core_to_core) {
      // A cache line passed between two cores lives in no one place: its figures are one group.
      add(t, "median", t.pairs_median, std::string(unknown_place));
      continue;
    }
    if (entry.kind == run_test_kind::mix) {
      // Positions in mix_labels: 0 is "Reads only", 5 is "1 to 1" and 7 is "Writes only".
      for (const auto &[what, line] : {std::pair{"reads", 0}, {"1to1", 5}, {"writes", 7}})
        add(t, what, t.lines[line].best, t.lines[line].where);
      continue;
    }
    for (std::size_t level = 0; level < caches.size(); ++level) {
      if (caches[level] == 0)
        continue;
      // With threads sharing the cache a block of half its size may no longer fit: the figure
      // named after a level must have its data there.
      const std::string place = "L" + std::to_string(level + 1);
      // The lines grow in size, so the last one that fits is the largest: for an L1 of 32 Kb the
      // block of 16 Kb, if its data was in L1 or in an unknown place.
      const run_line *chosen = nullptr;
      for (const run_line &line : t.lines)
        if (line.bytes <= caches[level] / 2 && (line.where == place || line.where == unknown_place))
          chosen = &line;
      // When no block fits, the level gets no headline rather than a figure from another place.
      if (chosen != nullptr)
        add(t, "l" + std::to_string(level + 1), chosen->best, chosen->where);
    }
    // The largest block must be at least twice the largest cache: an L3 of 32 Mb needs -m 64.
    // Without caches in the document there is just the assumed 32 Kb, which even -m 1 exceeds many
    // times over, so no figure is called memory.
    if (!run.caches.empty() && t.lines.back().bytes >= 2 * last_cache)
      add(t, "memory", t.lines.back().best, t.lines.back().where);
  }
  return found;
}

} // namespace collector
