/*
 * Builds a JSON description of a Linux machine from kernel, udev and os-release text files, with
 * their paths taken below a root folder. describe_system completes the root, reads cpuinfo once
 * and has a helper build each larger section. A file that cannot be opened travels as nullopt
 * until a helper turns it into JSON null, so one missing source blanks its own fields and leaves
 * the rest. Memory modules are gathered from two sources into one struct, udev first, because what
 * it finds decides whether the second may add types.
 */
#include "system_info.h"

#include "cache_size.h"
#include "cpus.h"
#include "number_in.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <utility>

namespace korvanis {
namespace {

using json = nlohmann::ordered_json;

// Gives nullopt only when the file cannot be opened; an empty file gives an empty string. The text
// is streamed to its end without asking for a size first, since files under /proc commonly report
// a size of 0.
std::optional<std::string> file_text(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

std::string trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    // Text of nothing but blanks must leave here, since substr(npos) below would throw.
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// The first line of a one-value file such as /sys/.../core_id, trimmed.
std::optional<std::string> first_line(const std::string& path)
{
    std::optional<std::string> text = file_text(path);
    if (!text)
        return std::nullopt;
    // Without a newline find gives npos, and substr then takes the whole text.
    return trimmed(std::string_view(*text).substr(0, text->find('\n')));
}

template <class Number>
json number_or_null(const std::optional<std::string>& text)
{
    if (!text)
        return nullptr;
    const std::optional<Number> value = number_in<Number>(*text);
    return value ? json(*value) : json(nullptr);
}

// An empty string counts as unknown, just like a missing one.
json text_or_null(const std::optional<std::string>& text) { return text && !text->empty() ? json(*text) : json(nullptr); }

// "key : value" lines of the first processor of /proc/cpuinfo.
std::map<std::string, std::string> first_processor(const std::string& cpuinfo)
{
    std::map<std::string, std::string> fields;
    std::istringstream lines(cpuinfo);
    for (std::string line; std::getline(lines, line);) {
        if (trimmed(line).empty()) {
            // Blank lines before the first field are skipped; the first one after it ends the
            // processor's block.
            if (!fields.empty())
                break;
            continue;
        }
        const std::size_t colon = line.find(':');
        // The split is at the first colon, so a value may hold more of them, and emplace keeps the
        // first value of a repeated key.
        if (colon != std::string::npos)
            fields.emplace(trimmed(std::string_view(line).substr(0, colon)),
                           trimmed(std::string_view(line).substr(colon + 1)));
    }
    return fields;
}

std::optional<std::string> field(const std::map<std::string, std::string>& fields, const std::string& key)
{
    const auto found = fields.find(key);
    return found == fields.end() ? std::nullopt : std::optional<std::string>(found->second);
}

// Turns a CPU or node list into its length: "0-3,8" gives 5. A missing, empty or malformed list
// gives null, never 0.
json count_or_null(const std::optional<std::string>& list)
{
    if (!list)
        return nullptr;
    const std::vector<int> cpus = parse_cpu_list(*list);
    return cpus.empty() ? json(nullptr) : json(cpus.size());
}

// "Cpus_allowed_list:\t0-14" of /proc/self/status: the affinity mask, as a file.
std::optional<std::string> allowed_cpus(const std::string& root)
{
    const std::optional<std::string> status = file_text(root + "proc/self/status");
    if (!status)
        return std::nullopt;
    std::istringstream lines(*status);
    const std::string key = "Cpus_allowed_list:";
    // rfind with position 0 can match only at the start of the line, so it is a prefix test.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(key, 0) == 0)
            return trimmed(std::string_view(line).substr(key.size()));
    return std::nullopt;
}

json processor(const std::string& root, const std::string& name, const std::map<std::string, std::string>& cpuinfo)
{
    const std::string cpu_folder = root + "sys/devices/system/cpu/";
    const std::optional<std::string> online = first_line(cpu_folder + "online");
    // A core_id may repeat in another package, so the pair identifies a core: core 0 of packages 0
    // and 1 makes two entries, while SMT siblings share one.
    std::set<std::pair<std::string, std::string>> cores;  // package, core
    std::set<std::string> sockets;
    std::size_t threads_per_core = 0;
    // Cleared when any online CPU lacks one of its topology files, so that partial counts are
    // reported as null. An online list that does not parse leaves this true but the sets empty,
    // hence the extra emptiness tests in the result.
    bool topology = online.has_value();
    for (int cpu : online ? parse_cpu_list(*online) : std::vector<int>{}) {
        const std::string folder = cpu_folder + "cpu" + std::to_string(cpu) + "/topology/";
        const std::optional<std::string> package = first_line(folder + "physical_package_id");
        const std::optional<std::string> core = first_line(folder + "core_id");
        const std::optional<std::string> siblings = first_line(folder + "thread_siblings_list");
        if (!package || !core || !siblings) {
            topology = false;
            break;
        }
        cores.emplace(*package, *core);
        sockets.insert(*package);
        // The largest sibling list wins, because some processors mix cores with and without SMT:
        // lists "0-1" and "8" give 2.
        threads_per_core = std::max(threads_per_core, parse_cpu_list(*siblings).size());
    }
    // "cpus" counts those this process may run on and "online_cpus" those of the whole system, so
    // the first can be smaller.
    return {
        {"model_name", name.empty() ? json(nullptr) : json(name)},
        {"vendor", text_or_null(field(cpuinfo, "vendor_id"))},
        {"family", number_or_null<int>(field(cpuinfo, "cpu family"))},
        {"model", number_or_null<int>(field(cpuinfo, "model"))},
        {"stepping", number_or_null<int>(field(cpuinfo, "stepping"))},
        {"cpus", count_or_null(allowed_cpus(root))},
        {"online_cpus", count_or_null(online)},
        {"cores", topology && !cores.empty() ? json(cores.size()) : json(nullptr)},
        {"threads_per_core", topology && threads_per_core > 0 ? json(threads_per_core) : json(nullptr)},
        {"sockets", topology && !sockets.empty() ? json(sockets.size()) : json(nullptr)},
        {"numa_nodes", count_or_null(first_line(root + "sys/devices/system/node/online"))},
    };
}

// The caches of the first CPU, as the kernel describes them, up to the first without a level.
json caches(const std::string& root)
{
    // Starts as an array so that a machine with no described caches gives [] and not null.
    json found = json::array();
    for (const described_cache& cache : described_caches(root)) {
        if (!cache.level)
            break;
        found.push_back({{"level", *cache.level},
                         {"type", cache.type ? json(*cache.type) : json(nullptr)},
                         {"bytes", cache.bytes ? json(*cache.bytes) : json(nullptr)},
                         {"shared_by", cache.shared_cpus.empty() ? json(nullptr) : json(cache.shared_cpus.size())}});
    }
    return found;
}

// What udev's dmi_memory_id, run as root at boot, left of the firmware's memory devices in the
// world-readable udev database (the firmware's own tables are readable by root only).
struct memory_modules {
    std::set<std::string> types;
    // The lowest speed seen over the modules, in MT/s; unset until one module reports a speed
    // above 0.
    std::optional<std::uint64_t> slowest_mts;
    std::set<std::string> channels;
};

void read_udev_modules(const std::string& root, memory_modules& found)
{
    std::map<std::string, std::map<std::string, std::string>> devices;  // number, field: value
    std::istringstream lines(file_text(root + "run/udev/data/+dmi:id").value_or(""));
    const std::string prefix = "E:MEMORY_DEVICE_";
    for (std::string line; std::getline(lines, line);) {
        // "E:MEMORY_DEVICE_0_SIZE=1024" splits at the first underscore after the prefix and at the
        // equals sign, into device "0", field "SIZE" and value "1024".
        const std::size_t underscore = line.find('_', prefix.size()), equals = line.find('=');
        if (line.rfind(prefix, 0) == 0 && underscore < equals && equals != std::string::npos)
            devices[line.substr(prefix.size(), underscore - prefix.size())]
                   [line.substr(underscore + 1, equals - underscore - 1)] =
                       trimmed(std::string_view(line).substr(equals + 1));
    }
    // The fields stay non-const because operator[] adds an empty string for a field the device
    // does not have.
    for (auto& [number, fields] : devices) {
        // A device with no readable size, or a size of 0, is taken as an empty slot, so its type
        // and speed must not count.
        if (number_in<std::uint64_t>(fields["SIZE"]).value_or(0) == 0)
            continue;
        if (const std::string& type = fields["TYPE"]; !type.empty() && type != "Unknown" && type != "Other")
            found.types.insert(type);
        // The configured speed is preferred to the module's rated one, which stands in only when
        // the first is missing or 0. With modules at 3200 and 2933 the result is 2933.
        std::optional<std::uint64_t> mts = number_in<std::uint64_t>(fields["CONFIGURED_SPEED_MTS"]);
        if (!mts || *mts == 0)
            mts = number_in<std::uint64_t>(fields["SPEED_MTS"]);
        if (mts && *mts > 0)
            found.slowest_mts = std::min(found.slowest_mts.value_or(*mts), *mts);
    }
}

// The memory controllers' DIMMs as the kernel's EDAC drivers see them: "channel 1 slot 0" places a
// module; a channel is counted once for each controller and branch.
void read_edac_modules(const std::string& root, memory_modules& found, bool with_types)
{
    namespace fs = std::filesystem;
    // With an error code, opening a folder that is missing, or an entry that is not a folder,
    // yields an empty range instead of throwing.
    std::error_code error;
    std::vector<fs::path> modules;
    for (const fs::directory_entry& controller : fs::directory_iterator(root + "sys/devices/system/edac/mc", error))
        for (const fs::directory_entry& module : fs::directory_iterator(controller.path(), error)) {
            const std::string name = module.path().filename().string();
            if (name.rfind("dimm", 0) == 0 || name.rfind("rank", 0) == 0)
                modules.push_back(module.path());
        }
    for (const fs::path& module : modules) {
        // A module whose size is 0 or cannot be read adds neither a type nor a channel.
        if (number_in<std::uint64_t>(first_line((module / "size").string()).value_or("")).value_or(0) == 0)
            continue;
        const std::string type = first_line((module / "dimm_mem_type").string()).value_or("");
        if (with_types && !type.empty() && type != "Unknown" && type != "Empty")
            found.types.insert(type);
        // The location is read as pairs of layer and index, and only branch and channel are kept.
        // "channel 1 slot 0" and "channel 1 slot 1" both become "channel 1 ", so two modules on
        // one channel count once.
        std::istringstream words(first_line((module / "dimm_location").string()).value_or(""));
        std::string channel;
        bool placed = false;
        for (std::string layer, index; words >> layer >> index;)
            if (layer == "branch" || layer == "channel") {
                channel += layer + " " + index + " ";
                placed |= layer == "channel";
            }
        // A location without a channel layer is not counted. The controller's folder name goes in
        // front, so channel 0 of mc0 and of mc1 stay distinct.
        if (placed)
            found.channels.insert(module.parent_path().filename().string() + " " + channel);
    }
}

json memory(const std::string& root)
{
    json total = nullptr;
    std::istringstream lines(file_text(root + "proc/meminfo").value_or(""));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string key, unit;
        std::uint64_t kilobytes = 0;
        // "MemTotal: 16384 kB" becomes 16777216 bytes. Lines without a unit fail the extraction
        // and are passed over.
        if (words >> key >> kilobytes >> unit && key == "MemTotal:" && unit == "kB")
            total = kilobytes * 1024;
    }
    // "always [madvise] never": the setting in use is the bracketed one.
    json huge_pages = nullptr;
    const std::string setting = first_line(root + "sys/kernel/mm/transparent_hugepage/enabled").value_or("");
    const std::size_t open = setting.find('['), close = setting.find(']');
    // In "always [madvise] never" the brackets are at 7 and 15, so 7 characters are taken from
    // position 8. Empty brackets leave the setting null.
    if (open != std::string::npos && close != std::string::npos && close > open + 1)
        huge_pages = setting.substr(open + 1, close - open - 1);
    memory_modules modules;
    read_udev_modules(root, modules);
    // EDAC may add types only if udev gave none: a type that the two sources spell differently
    // would count as two and turn the result null. Channels come from EDAC in either case.
    read_edac_modules(root, modules, modules.types.empty());
    // Modules of different types leave the type unknown.
    return {{"bytes", total},
            {"transparent_huge_pages", huge_pages},
            {"type", modules.types.size() == 1 ? json(*modules.types.begin()) : json(nullptr)},
            {"speed_mts", modules.slowest_mts ? json(*modules.slowest_mts) : json(nullptr)},
            {"channels", modules.channels.empty() ? json(nullptr) : json(modules.channels.size())}};
}

// PRETTY_NAME of os-release, which may be quoted; /usr/lib/os-release where /etc has none.
json distribution(const std::string& root)
{
    std::optional<std::string> text = file_text(root + "etc/os-release");
    // The fallback is used only when the first file cannot be opened, not when it lacks the key.
    if (!text)
        text = file_text(root + "usr/lib/os-release");
    std::istringstream lines(text.value_or(""));
    const std::string key = "PRETTY_NAME=";
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(key, 0) != 0)
            continue;
        std::string value = trimmed(std::string_view(line).substr(key.size()));
        // The length test keeps a lone quote from being taken as both the opening and the closing
        // one.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value.empty() ? json(nullptr) : json(value);
    }
    return nullptr;
}

// x86 guests see the hypervisor flag; Xen guests also have /sys/hypervisor/type.
bool under_hypervisor(const std::string& root, const std::map<std::string, std::string>& cpuinfo)
{
    // Flags are compared as whole words, so a longer flag that contains the word does not match.
    std::istringstream flags(field(cpuinfo, "flags").value_or(""));
    for (std::string flag; flags >> flag;)
        if (flag == "hypervisor")
            return true;
    return !first_line(root + "sys/hypervisor/type").value_or("").empty();
}

}  // namespace

std::vector<int> parse_cpu_list(std::string_view text)
{
    std::vector<int> cpus;
    // An owned copy that must outlive the loop, since the views below point into it.
    const std::string whole = trimmed(text);
    std::string_view rest = whole;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view range = rest.substr(0, comma);
        // Moves past this range before it is parsed; without a comma the rest becomes empty and
        // the loop ends after this pass.
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        const std::size_t dash = range.find('-');
        const std::optional<int> first = number_in<int>(range.substr(0, dash));
        // A single number is a range of one: "8" gives first and last 8, while "10-11" gives 10
        // and 11.
        const std::optional<int> last = dash == std::string_view::npos ? first : number_in<int>(range.substr(dash + 1));
        // One bad or descending range discards the whole list, so callers see either all the CPUs
        // or none. Order and duplicates are kept as written.
        if (!first || !last || *first < 0 || *last < *first)
            return {};
        for (int cpu = *first; cpu <= *last; ++cpu)
            cpus.push_back(cpu);
    }
    return cpus;
}

json describe_system(const std::string& root)
{
    // The paths below are appended directly, so "/fixture" needs its slash; an empty root stays
    // empty and makes them relative to the working directory.
    const std::string base = root.empty() || root.back() == '/' ? root : root + "/";
    const std::string cpuinfo_text = file_text(base + "proc/cpuinfo").value_or("");
    const std::map<std::string, std::string> cpuinfo = first_processor(cpuinfo_text);
    return {
        {"processor", processor(base, processor_name(cpuinfo_text), cpuinfo)},
        {"caches", caches(base)},
        {"memory", memory(base)},
        {"kernel", text_or_null(first_line(base + "proc/sys/kernel/osrelease"))},
        {"distribution", distribution(base)},
        {"hypervisor", under_hypervisor(base, cpuinfo)},
    };
}

std::string utc_date(std::chrono::system_clock::time_point when)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm parts{};
    // gmtime_r fills the caller's own struct, whereas gmtime uses storage shared between threads.
    gmtime_r(&seconds, &parts);
    // A date with a four-digit year takes 20 characters and the terminating null.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

}  // namespace korvanis
