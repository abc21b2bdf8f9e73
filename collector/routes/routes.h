#pragma once
// What the collector answers: the API, the pages and their assets, nothing else.

#include "address_set.h"
#include "database.h"
#include "metrics.h"
#include "router.h"
#include "run_store.h"
#include "server_log.h"
#include "statistics.h"

#include <cstddef>
#include <functional>

namespace collector {

// What the operator's side of the routes needs: where errors go, what the metrics show, and who
// may see them.
struct operations {
  server_log &log;
  metrics &counters;
  address_set metrics_from;
  std::function<std::size_t()> open_connections;
};

void add_routes(router &routes, database &db, statistics &stats, run_store &runs, operations &ops);

} // namespace collector
