#pragma once
// What the collector answers: the API, the pages and their assets, nothing else.

#include "database.h"
#include "statistics.h"

#include <httplib.h>

namespace collector {

void add_routes(httplib::Server &http, database &db, statistics &stats);

} // namespace collector
