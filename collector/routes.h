#pragma once
// What the collector answers: the API, the pages and their assets, nothing else.

#include "database.h"
#include "router.h"
#include "run_store.h"
#include "statistics.h"

namespace collector {

void add_routes(router &routes, database &db, statistics &stats, run_store &runs);

} // namespace collector
