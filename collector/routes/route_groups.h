#pragma once
// Internal to routes/: each group of routes, added by add_routes (routes.cpp) in this order.

#include "routes.h"

namespace collector::routes_detail {

// The reports: the API that takes and gives them, their pages, the upload form and the overview.
void add_report_routes(router &routes, database &db, statistics &stats, run_store &runs);
// korvanis runs: the API that takes them and gives them back, and their pages.
void add_run_routes(router &routes, database &db, run_store &runs);
// The stylesheet and the upload form's script.
void add_asset_routes(router &routes);
// For the operator and the monitors: the metrics and the health check.
void add_operation_routes(router &routes, database &db, operations &ops);
// How refusals and failures are answered, in the path's own kind (JSON under /api/, else a page).
void add_error_answers(router &routes, operations &ops);

} // namespace collector::routes_detail
