#pragma once
// Internal to routes/: the answers and the readings of a request every group of routes uses.

#include "database.h"
#include "http_answer.h"
#include "http_request.h"
#include "router.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace collector::routes_detail {

using json = nlohmann::ordered_json;

// Pages and reads of the API may be kept 10 s by proxies, so a report or run that the operator
// hides may still be served from one for up to 10 s after. Browsers, given no max-age, ask again
// each time (a 304 when nothing changed), so that a user who sent a report sees it counted on the
// next page when no proxy is in between. A max-age of 0 would say so too, but HAProxy then keeps
// nothing.
inline const std::string stored_data_caching = "public, s-maxage=10";
// The assets' paths change with their content (stylesheet_path).
inline const std::string asset_caching = "public, max-age=31536000, immutable";

// A strong validator of what an answer shows.
std::string etag_of(std::string_view shown);
// A GET route whose 200 answers may be kept as `caching` says, under an ETag of their content
// unless the handler names one itself; its other answers stay no-store. A request whose query has
// `written` (written_url) is read where that write is.
void add_cached(router &routes, std::string_view pattern, http_handler handler,
                const std::string &caching = stored_data_caching);

// Where a write just answered is read: `path`, and with replicas the primary's log position in
// the query, so that the first read of it, through any collector, finds it.
std::string written_url(const database &db, const std::string &path);
// The answer to a POST that stored (201) or found (200) a record at `path`: its id and URL.
http_answer stored_answer(const database &db, bool created, std::int64_t id, const std::string &path);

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
