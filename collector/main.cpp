// korvanis-collector [--listen HOST:PORT] [--db URL] [operator options]: receives reports of the
// complete test and shows where each machine stands. Runs until SIGTERM or SIGINT, answering what
// is in flight; SIGHUP opens the log files again.
// korvanis-collector [--db URL] hide|unhide|delete [run|report] N: moderates one run or report (a
// report when neither is named) and exits.

#include "database.h"
#include "http_server.h"
#include "metrics.h"
#include "rate_limit.h"
#include "routes.h"
#include "run_store.h"
#include "server_log.h"
#include "statistics.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <malloc.h>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

constexpr const char *usage =
    "usage: korvanis-collector [--listen HOST:PORT] [--db sqlite:PATH | --db postgresql://USER@HOST:PORT/DBNAME]\n"
    "         [--read-db postgresql://USER@HOST:PORT/DBNAME]... [--reports-per-minute N]\n"
    "         [--trusted-proxy ADDRESS]... [--metrics-from ADDRESS[/BITS]]... [--access-log FILE] [--error-log FILE]\n"
    "       korvanis-collector --version\n"
    "       korvanis-collector [--db URL] hide|unhide|delete [run|report] N";

// Returns the exit status instead of calling exit(), so that `return fail(...)` leaves main()
// normally and the destructors of the server, the database and the log still run.
int fail(const std::string &message)
{
  std::cerr << "korvanis-collector: " << message << '\n';
  return 1;
}

struct options {
  std::string host = "127.0.0.1";
  int port = 8080;
  std::string db = "sqlite:results.sqlite";
  std::vector<std::string> read_dbs; // streaming replicas of db, for reads
  bool version = false;
  std::optional<collector::moderation> action; // a moderation command instead of serving
  bool of_run = false;                         // else of a report
  std::int64_t moderated = 0;
  std::size_t reports_per_minute = 30;
  collector::address_set trusted_proxies;
  collector::address_set metrics_from;
  std::string access_log, error_log;
};

const std::pair<const char *, collector::moderation> moderation_commands[] = {
    {"hide", collector::moderation::hide},
    {"unhide", collector::moderation::unhide},
    {"delete", collector::moderation::remove},
};

int moderate(const options &o)
{
  using collector::moderation;
  // Moderation is of a database a collector serves: a path naming no file is a slip, not a new one.
  if (collector::database::names_no_sqlite_file(o.db))
    return fail("there is no database at " + o.db);
  collector::database db(o.db, 1);
  collector::run_store runs(db);
  const std::string report = (o.of_run ? "run " : "report ") + std::to_string(o.moderated);
  switch (o.of_run ? runs.moderate(o.moderated, *o.action) : db.moderate(o.moderated, *o.action)) {
  case collector::moderation_result::not_found: return fail("there is no " + report);
  case collector::moderation_result::already:
    std::cout << "korvanis-collector: " << report
              << (*o.action == moderation::hide ? " was hidden already" : " was not hidden") << '\n';
    return 0;
  case collector::moderation_result::done: break;
  }
  const char *done = *o.action == moderation::hide     ? " hidden"
                     : *o.action == moderation::unhide ? " shown again"
                                                       : " deleted";
  std::cout << "korvanis-collector: " << report << done << '\n';
  return 0;
}

// The whole of `text` as a number from 0 to `most`, or nullopt.
std::optional<std::size_t> number_of(const std::string &text, std::size_t most)
{
  std::size_t used = 0;
  unsigned long long value = 0;
  try {
    value = std::stoull(text, &used);
  } catch (const std::exception &) {
    return std::nullopt;
  }
  // stoull() stops at the first character that is no digit, so "30x" leaves `used` at 2 of 3. It
  // also takes a minus sign and wraps the value round, hence the separate look at the front. There
  // is a front to look at, since an empty text has thrown above.
  if (used != text.size() || text.front() == '-' || value > most)
    return std::nullopt;
  return static_cast<std::size_t>(value);
}

// Throws std::invalid_argument with the message to show.
options parse_options(int argc, char **argv)
{
  options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help")
      throw std::invalid_argument("");
    if (arg == "--version") {
      o.version = true;
      return o;
    }
    const auto command = std::find_if(std::begin(moderation_commands), std::end(moderation_commands),
                                      [&](const auto &c) { return arg == c.first; });
    if (command != std::end(moderation_commands)) {
      const std::string kind = i + 3 == argc ? argv[i + 1] : "";
      const bool named = kind == "run" || kind == "report";
      const std::string number = i + (named ? 3 : 2) == argc ? argv[argc - 1] : "";
      std::size_t used = 0;
      long long id = 0;
      try {
        id = std::stoll(number, &used);
      } catch (const std::exception &) {
      }
      if (id <= 0 || used != number.size())
        throw std::invalid_argument(arg + " takes \"run\" or \"report\" and its number, or a report's number, and"
                                          " comes last");
      o.action = command->second;
      o.of_run = kind == "run";
      o.moderated = id;
      break;
    }
    static const char *const valued[] = {"--listen",        "--db",           "--read-db",    "--reports-per-minute",
                                         "--trusted-proxy", "--metrics-from", "--access-log", "--error-log"};
    if (std::find(std::begin(valued), std::end(valued), arg) == std::end(valued) || i + 1 == argc)
      throw std::invalid_argument("unknown or incomplete option \"" + arg + "\"");
    const std::string value = argv[++i];
    if (arg == "--db") {
      o.db = value;
      continue;
    }
    if (arg == "--read-db") {
      o.read_dbs.push_back(value);
      continue;
    }
    if (arg == "--access-log" || arg == "--error-log") {
      if (value.empty())
        throw std::invalid_argument(arg + " takes a file name");
      (arg == "--access-log" ? o.access_log : o.error_log) = value;
      continue;
    }
    if (arg == "--reports-per-minute") {
      const std::optional<std::size_t> n = number_of(value, 1'000'000);
      if (!n)
        throw std::invalid_argument("--reports-per-minute takes a number, 0 for no limit");
      o.reports_per_minute = *n;
      continue;
    }
    if (arg == "--trusted-proxy") {
      if (value.find('/') != std::string::npos || !o.trusted_proxies.add(value))
        throw std::invalid_argument("--trusted-proxy takes an IP address, such as 10.0.0.2");
      continue;
    }
    if (arg == "--metrics-from") {
      if (!o.metrics_from.add(value))
        throw std::invalid_argument("--metrics-from takes an IP address or network, such as 10.0.0.0/8");
      continue;
    }
    const std::size_t colon = value.rfind(':');
    std::size_t used = 0;
    int port = -1;
    try {
      port = colon == std::string::npos ? -1 : std::stoi(value.substr(colon + 1), &used);
    } catch (const std::exception &) {
    }
    if (colon == std::string::npos || colon == 0 || used != value.size() - colon - 1 || port < 0 || port > 65535)
      throw std::invalid_argument("--listen takes HOST:PORT, such as 127.0.0.1:8080");
    o.host = value.substr(0, colon);
    if (o.host.size() > 2 && o.host.front() == '[' && o.host.back() == ']')
      o.host = o.host.substr(1, o.host.size() - 2);
    o.port = port;
  }
  if (o.metrics_from.empty()) {
    o.metrics_from.add("127.0.0.0/8");
    o.metrics_from.add("::1");
  }
  return o;
}

// Connections are files: as many as the system lets this process have.
std::size_t open_files_allowed()
{
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0)
    return 1024;
  // Raises the soft limit to the hard one, which needs no privilege, and reads it back, so that a
  // refused change yields the limit still in force.
  files.rlim_cur = files.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &files);
  ::getrlimit(RLIMIT_NOFILE, &files);
  return files.rlim_cur == RLIM_INFINITY ? std::size_t(1) << 20 : static_cast<std::size_t>(files.rlim_cur);
}

std::atomic<collector::server_log *> logs{nullptr};
std::atomic<bool> stop_requested{false};
// What a stop signal does while the collector serves. The signal thread calls it under the lock,
// and it is cleared under the lock before what it reaches goes.
std::mutex serving_mutex;
std::function<void()> stop_serving;

struct serving {
  explicit serving(std::function<void()> stop)
  {
    std::lock_guard<std::mutex> lock(serving_mutex);
    stop_serving = std::move(stop);
  }
  ~serving()
  {
    std::lock_guard<std::mutex> lock(serving_mutex);
    stop_serving = nullptr;
  }
  serving(const serving &) = delete;
  serving &operator=(const serving &) = delete;
};

} // namespace

int main(int argc, char **argv)
{
  // Pages, documents and their JSON run to hundreds of KB: by default the C library maps and unmaps
  // each such block and gives the heap's top back after it, a page fault for every 4 KB on the
  // next request. Kept in the heap, a run's page took 10 to 15 % less time.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  // Every thread started from here on leaves the signals to the one that waits for them, which
  // is there from the first moment: opening the database may take long.
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP})
    sigaddset(&signals, signal);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  std::thread([signals] {
    int signal = 0;
    while (sigwait(&signals, &signal) == 0 && signal == SIGHUP)
      if (collector::server_log *log = logs.load())
        log->reopen();
    stop_requested = true;
    {
      std::lock_guard<std::mutex> lock(serving_mutex);
      if (stop_serving)
        return stop_serving();
    }
    // Not serving yet: nothing to answer, so end as the signal would have ended it.
    std::signal(signal, SIG_DFL);
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    std::raise(signal);
  }).detach();

  options o;
  try {
    o = parse_options(argc, argv);
  } catch (const std::invalid_argument &e) {
    const std::string message = e.what();
    if (message.empty()) {
      std::cout << usage << '\n';
      return 0;
    }
    return fail(message + "\n" + usage);
  }
  if (o.version) {
    std::cout << "korvanis-collector " KORVANIS_VERSION "\n";
    return std::cout.flush() ? 0 : 1;
  }

  if (o.action) {
    try {
      return moderate(o);
    } catch (const collector::database_error &e) {
      return fail("cannot use the database: " + std::string(e.what()));
    }
  }

  collector::http_limits limits = collector::http_limits::for_this_machine();
  // A handler on PostgreSQL spends much of its time waiting for the server's answers: twice as
  // many workers (and sessions) as cores keep the cores busy meanwhile, which measured best.
  if (!collector::database::is_sqlite_url(o.db))
    limits.workers *= 2;
  limits.write_workers = limits.workers;
  // Some files stay for the database, the logs and the listening socket.
  limits.max_connections = std::min(limits.max_connections, std::max<std::size_t>(open_files_allowed(), 128) - 64);
  collector::server_log log(o.access_log, o.error_log);
  logs.store(&log);
  struct unpublished {
    ~unpublished() { logs.store(nullptr); } // before the log goes
  } unpublish;
  try {
    collector::database db(o.db, limits.workers, o.read_dbs);
    if (db.made_new())
      log.error("made a new, empty database: " + o.db + " named no file");
    collector::statistics stats(db);
    collector::run_store runs(db);
    collector::metrics counters;
    collector::rate_limit posts(o.reports_per_minute);
    collector::router routes;
    routes.limit_posts(posts);
    collector::http_server http(limits, routes);
    collector::operations ops{log, counters, o.metrics_from, [&http] { return http.open_connections(); }};
    collector::add_routes(routes, db, stats, runs, ops);
    http.trust_proxies(o.trusted_proxies);
    http.on_error([&log](const std::string &message) { log.error(message); });
    http.on_served(
        [&](const collector::http_request &request, int status, std::size_t bytes, std::chrono::microseconds took) {
          log.access(request, status, bytes, took);
          counters.served(request.route, status, took);
        });
    const int port = http.bind(o.host, o.port);
    if (port <= 0)
      return fail("cannot listen on " + o.host + ":" + std::to_string(o.port));
    // Answers what is in flight, a write stuck on the database within a second.
    const auto stop = [&http, &db] {
      http.stop();
      db.end_waits_within(std::chrono::seconds(1));
    };
    const serving while_serving(stop);
    if (stop_requested)
      stop();
    const bool v6 = o.host.find(':') != std::string::npos;
    std::cout << "korvanis-collector: listening on http://" << (v6 ? "[" + o.host + "]" : o.host) << ':' << port << "/"
              << std::endl;
    const bool served = http.run();
    if (!served)
      return fail("cannot accept connections any more");
  } catch (const collector::database_error &e) {
    return fail("cannot use the database: " + std::string(e.what()));
  }
  return 0;
}
