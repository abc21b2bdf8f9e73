/*
 * Puts the collector's whole set of routes on one router: headers common to the answers first,
 * then each group's handlers, then the answers to refusals and failures.
 */
#include "routes.h"

#include "answers.h"
#include "pages.h"
#include "route_groups.h"

namespace collector {
namespace {

// What is not named falls back to 'none', so browsers block inline script and style, and a
// script's own fetch, until a directive here permits them.
const char *const security_policy = "default-src 'none'; style-src 'self'; script-src 'self'; img-src 'self'; "
                                    "form-action 'self'; base-uri 'none'; frame-ancestors 'none'";

} // namespace

namespace routes_detail {

void add_asset_routes(router &routes)
{
  add_cached(
      routes, stylesheet_path(),
      [](const http_request &) {
        return http_answer::with_body(200, "text/css; charset=utf-8", std::string(stylesheet()));
      },
      asset_caching);
  add_cached(
      routes, upload_script_path(),
      [](const http_request &) {
        return http_answer::with_body(200, "text/javascript; charset=utf-8", std::string(upload_script()));
      },
      asset_caching);
}

} // namespace routes_detail

// The handlers capture these arguments by reference, so they must outlive the router's use.
void add_routes(router &routes, database &db, statistics &stats, run_store &runs, operations &ops)
{
  // no-store is the default: /healthz, added without add_cached, keeps it.
  routes.set_common_headers({{"Content-Security-Policy", security_policy},
                             {"X-Content-Type-Options", "nosniff"},
                             {"Referrer-Policy", "no-referrer"},
                             {"Cache-Control", "no-store"}});
  routes_detail::add_report_routes(routes, db, stats, runs);
  routes_detail::add_run_routes(routes, db, runs);
  routes_detail::add_asset_routes(routes);
  routes_detail::add_operation_routes(routes, db, ops);
  routes_detail::add_error_answers(routes, ops);
}

} // namespace collector
