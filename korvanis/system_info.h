#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvanis {

// The CPU numbers of a kernel list such as "0-3,8,10-11"; empty when the text is not one.
std::vector<int> parse_cpu_list(std::string_view text);

// The machine as a user's process sees it, without root: processor, caches, memory, kernel,
// distribution and hypervisor, read from the files under `root` ("/" on a real run; a
// fixture tree in tests). What cannot be read is null.
nlohmann::ordered_json describe_system(const std::string& root);

// "2026-12-24T15:04:05Z"
std::string utc_date(std::chrono::system_clock::time_point when);

}  // namespace korvanis
