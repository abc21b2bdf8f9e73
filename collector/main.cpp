// korvanis-collector [--listen HOST:PORT] [--db URL]: receives reports of the complete test and
// shows where each machine stands. Runs until SIGTERM or SIGINT, answering what is in flight.
// korvanis-collector [--db URL] hide N | unhide N | delete N: moderates one report and exits.

#include "database.h"
#include "http_server.h"
#include "routes.h"
#include "statistics.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <thread>

namespace {

constexpr const char *usage =
    "usage: korvanis-collector [--listen HOST:PORT] [--db sqlite:PATH | --db postgresql://USER@HOST:PORT/DBNAME]\n"
    "       korvanis-collector --version\n"
    "       korvanis-collector [--db URL] hide N | unhide N | delete N";

int fail(const std::string &message)
{
  std::cerr << "korvanis-collector: " << message << '\n';
  return 1;
}

struct options {
  std::string host = "127.0.0.1";
  int port = 8080;
  std::string db = "sqlite:results.sqlite";
  bool version = false;
  std::optional<collector::moderation> action; // a moderation command instead of serving
  std::int64_t report = 0;
};

const std::pair<const char *, collector::moderation> moderation_commands[] = {
    {"hide", collector::moderation::hide},
    {"unhide", collector::moderation::unhide},
    {"delete", collector::moderation::remove},
};

int moderate(const options &o)
{
  using collector::moderation;
  collector::database db(o.db, 1);
  const std::string report = "report " + std::to_string(o.report);
  switch (db.moderate(o.report, *o.action)) {
  case collector::moderation_result::no_such_report: return fail("there is no " + report);
  case collector::moderation_result::already:
    std::cout << "korvanis-collector: " << report << (*o.action == moderation::hide ? " was hidden already" : " was not hidden")
              << '\n';
    return 0;
  case collector::moderation_result::done: break;
  }
  const char *done = *o.action == moderation::hide ? " hidden" : *o.action == moderation::unhide ? " shown again" : " deleted";
  std::cout << "korvanis-collector: " << report << done << '\n';
  return 0;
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
      const std::string number = i + 2 == argc ? argv[i + 1] : "";
      std::size_t used = 0;
      long long id = 0;
      try {
        id = std::stoll(number, &used);
      } catch (const std::exception &) {
      }
      if (id <= 0 || used != number.size())
        throw std::invalid_argument(arg + " takes a report's number and comes last");
      o.action = command->second;
      o.report = id;
      break;
    }
    if ((arg != "--listen" && arg != "--db") || i + 1 == argc)
      throw std::invalid_argument("unknown or incomplete option \"" + arg + "\"");
    const std::string value = argv[++i];
    if (arg == "--db") {
      o.db = value;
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
  return o;
}

// Connections are files: as many as the system lets this process have.
std::size_t open_files_allowed()
{
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0)
    return 1024;
  files.rlim_cur = files.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &files);
  ::getrlimit(RLIMIT_NOFILE, &files);
  return files.rlim_cur == RLIM_INFINITY ? std::size_t(1) << 20 : static_cast<std::size_t>(files.rlim_cur);
}

std::atomic<collector::http_server *> server{nullptr};
std::atomic<bool> stop_requested{false};

} // namespace

int main(int argc, char **argv)
{
  // Every thread started from here on leaves the stop signals to the one that waits for them,
  // which is there from the first moment: opening the database may take long.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  std::thread([stop_signals] {
    int signal = 0;
    sigwait(&stop_signals, &signal);
    stop_requested = true;
    if (collector::http_server *http = server.load())
      return http->stop();
    // Not serving yet: nothing to answer, so end as the signal would have ended it.
    std::signal(signal, SIG_DFL);
    pthread_sigmask(SIG_UNBLOCK, &stop_signals, nullptr);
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
  limits.max_connections = std::min(limits.max_connections, open_files_allowed() - 64);
  try {
    collector::database db(o.db, limits.workers);
    collector::statistics stats(db);
    collector::run_store runs(db);
    collector::router routes;
    collector::add_routes(routes, db, stats, runs);
    collector::http_server http(limits, routes);
    const int port = http.bind(o.host, o.port);
    if (port <= 0)
      return fail("cannot listen on " + o.host + ":" + std::to_string(o.port));
    server.store(&http);
    if (stop_requested)
      http.stop();
    const bool v6 = o.host.find(':') != std::string::npos;
    std::cout << "korvanis-collector: listening on http://" << (v6 ? "[" + o.host + "]" : o.host) << ':' << port << "/"
              << std::endl;
    const bool served = http.run();
    server.store(nullptr);
    if (!served)
      return fail("cannot accept connections any more");
  } catch (const collector::database_error &e) {
    return fail("cannot use the database: " + std::string(e.what()));
  }
  return 0;
}
