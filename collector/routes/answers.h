#pragma once
// Internal to routes/: the answers and the readings of a request every group of routes uses.

#include "http_answer.h"
#include "http_request.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace collector::routes_detail {

using json = nlohmann::ordered_json;

http_answer json_answer(int status, const json &body);
// {"error": message}
http_answer error_answer(int status, const std::string &message);
http_answer page_answer(int status, std::string html);

// Now, UTC, as "2026-01-31T12:00:00Z".
std::string now_utc();
// A positive whole number, the whole of text; nullopt otherwise.
std::optional<std::int64_t> id_of(const std::string &text);
bool is_api(const http_request &req);

// A query's bad value: the answer says which parameter.
struct query_error {
  std::string message;
};
// The query parameter `name` as a number from 1 to `most`, `otherwise` when it is absent or
// empty; throws query_error for anything else.
std::size_t positive_query(const http_request &req, const char *name, std::size_t otherwise, std::size_t most);
// The page asked for: 1 unless the query says.
std::size_t page_of(const http_request &req);

} // namespace collector::routes_detail
