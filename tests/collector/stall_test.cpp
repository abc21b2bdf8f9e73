// A database or disk that stops answering, through the real server on loopback: every report is
// answered within its deadline, pages are served meanwhile, a stop signal is honoured at once,
// and no answer misleads, not even one given at a deadline. The disk is made to fail or freeze by
// a preloaded library (sync_shim.cpp); PostgreSQL is frozen with SIGSTOP, or its answer to a
// COMMIT lost by a relay (commit_relay.py).
#include "collector_process.h"
#include "page_times.h"
#include "report_text.h"
#include "run_document.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <mutex>
#include <sys/prctl.h>
#include <thread>

namespace {

using namespace collector_test;
using json = nlohmann::json;
using steady = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct sent_report {
  std::string text;
  int status = 0; // 0: no answer came
  std::string error;
  steady::duration took{};
};

// `clients` clients each sending reports, one after the other, for `how_long` or `most_each` reports.
std::vector<sent_report> send_reports(int port, int clients, steady::duration how_long, const std::string &tag,
                                      int most_each = 1'000'000)
{
  std::mutex mutex;
  std::vector<sent_report> sent;
  std::vector<std::thread> threads;
  const auto until = steady::now() + how_long;
  for (int c = 0; c < clients; ++c)
    threads.emplace_back([&, c] {
      http_client client("127.0.0.1", port, std::chrono::seconds(30));
      for (int i = 0; steady::now() < until && i < most_each; ++i) {
        sent_report r;
        r.text = report_text({tag + " " + std::to_string(c), std::to_string(i), "", "", ""});
        const auto began = steady::now();
        const auto res = client.post("/api/reports", r.text, "text/plain");
        r.took = steady::now() - began;
        if (res) {
          r.status = res->status;
          const json body = json::parse(res->body, nullptr, false);
          r.error = body.is_object() ? body.value("error", "") : res->body;
          if (r.status == 503) {
            EXPECT_FALSE(res->header("Retry-After").empty());
          }
        }
        if (r.status == 503)
          std::this_thread::sleep_for(200ms); // as a client told to retry later would
        std::lock_guard<std::mutex> lock(mutex);
        sent.push_back(r);
      }
    });
  for (std::thread &t : threads)
    t.join();
  return sent;
}

// An answer that cannot say whether the report was kept says so; any other refusal means that
// nothing was. Sent again once the database is sound, each is answered accordingly: 200 for one
// kept (found by its digest), 201 for one that was not.
void expect_answers_held(http_client &client, const std::vector<sent_report> &sent)
{
  for (const sent_report &r : sent) {
    SCOPED_TRACE(r.error);
    ASSERT_NE(r.status, 0) << "a report without an answer";
    EXPECT_LT(r.took, 10s) << "answered after the request's deadline";
    const auto again = client.post("/api/reports", r.text, "text/plain");
    ASSERT_TRUE(again);
    if (r.status == 201)
      EXPECT_EQ(again->status, 200);
    else if (r.error.find("may be kept") != std::string::npos)
      EXPECT_TRUE(again->status == 200 || again->status == 201) << again->status;
    else
      EXPECT_EQ(again->status, 201) << "stored after it was refused";
  }
}

// commit_relay.py between the collector and the test's PostgreSQL server, ended with the test.
class commit_relay {
public:
  commit_relay(const std::string &server, const std::filesystem::path &control)
  {
    std::ofstream(control) << "pass";
    const std::string target = server.substr(server.rfind(':') + 1);
    int out[2];
    if (::pipe(out) != 0)
      throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      ::dup2(out[1], 1);
      ::close(out[0]), ::close(out[1]);
      ::execlp("python3", "python3", KORVANIS_COMMIT_RELAY, target.c_str(), control.c_str(), nullptr);
      ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    for (char c; ::read(out[0], &c, 1) == 1 && c != '\n';)
      line += c;
    ::close(out[0]);
    port_ = line;
  }
  ~commit_relay()
  {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  commit_relay(const commit_relay &) = delete;
  commit_relay &operator=(const commit_relay &) = delete;
  // The URL of a database on `server`, reached through the relay.
  std::string through(const std::string &server, const std::string &url) const
  {
    return server.substr(0, server.rfind(':') + 1) + port_ + url.substr(server.size());
  }
  bool started() const { return !port_.empty(); }

private:
  pid_t pid_ = -1;
  std::string port_;
};

// The ids of a table's rows, as the server has them.
std::vector<std::string> ids_in(const std::string &url, const std::string &table)
{
  PGconn *connection = PQconnectdb(url.c_str());
  PGresult *result = PQexec(connection, ("SELECT id FROM " + table + " ORDER BY id").c_str());
  std::vector<std::string> ids;
  if (PQresultStatus(result) == PGRES_TUPLES_OK)
    for (int row = 0; row < PQntuples(result); ++row)
      ids.emplace_back(PQgetvalue(result, row, 0));
  else
    ADD_FAILURE() << PQerrorMessage(connection);
  PQclear(result);
  PQfinish(connection);
  return ids;
}

class collector_stall : public ::testing::Test {
protected:
  void SetUp() override
  {
    std::ofstream(control) << "ok";
    db_url = fresh_database_url(dir);
  }

  std::unique_ptr<collector_process> start(bool disk_shim)
  {
    std::vector<std::string> environment;
    if (disk_shim)
      environment = {"LD_PRELOAD=" KORVANIS_SYNC_SHIM, "COLLECTOR_SYNC_CONTROL=" + control.string(),
                     // The shim is not the first library, as AddressSanitizer would have it; its
                     // report of what a stuck disk leaves at exit is not a fault.
                     "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"};
    auto server = std::make_unique<collector_process>(
        std::vector<std::string>{"--listen", "127.0.0.1:0", "--db", db_url, "--reports-per-minute", "0"}, dir.path(),
        true, environment);
    EXPECT_GT(server->port(), 0) << server->finish(0).standard_error;
    return server;
  }

  void disk(const char *mode) { std::ofstream(control) << mode; }

  // Ends it with SIGTERM, which must be honoured within 2 s whatever the database does.
  static void stop_quickly(collector_process &server)
  {
    const auto began = steady::now();
    server.finish(SIGTERM);
    EXPECT_LT(steady::now() - began, 2s) << "the stop signal waited for the database";
  }

  scratch_directory dir;
  std::filesystem::path control = dir.path() / "sync-control";
  std::string db_url;
};

TEST_F(collector_stall, AFrozenDiskLeavesPagesServedAndEveryReportAnsweredInTime)
{
  if (postgresql_server() != nullptr)
    GTEST_SKIP() << "SQLite's own disk";
  auto server = start(true);
  const steady::duration normal = p99(page_times(server->port(), 1s));

  disk("stall");
  std::vector<steady::duration> pages;
  std::thread reader([&] { pages = page_times(server->port(), 7s); });
  const std::vector<sent_report> sent = send_reports(server->port(), 4, 7s, "frozen");
  reader.join();
  EXPECT_LT(p99(pages), page_bound(normal))
      << "normal p99 " << std::chrono::duration_cast<std::chrono::microseconds>(normal).count() << " us";

  // A flush past its deadline leaves no promise to keep: writes are refused, health says why.
  http_client client("127.0.0.1", server->port());
  const auto health = client.get("/healthz");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 503);
  EXPECT_NE(health->body.find("flush"), std::string::npos) << health->body;
  const auto refused = client.post("/api/reports", report_text({"after", "", "", "", ""}), "text/plain");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 503);

  stop_quickly(*server);
  disk("ok");
  server = start(false);
  http_client again("127.0.0.1", server->port());
  expect_answers_held(again, sent);
  stop_quickly(*server);
}

// The database reached through a symbolic link, its log's flush failing: the log flushed is the
// one SQLite writes (beside the file linked to), a failure is never answered as stored, the batch
// committed before it is not answered as lost, and writes stay refused until a restart.
TEST_F(collector_stall, AFailedFlushIsNeitherStoredNorLostAndRefusesWritesUntilRestart)
{
  if (postgresql_server() != nullptr)
    GTEST_SKIP() << "SQLite's own disk";
  std::filesystem::create_directory(dir.path() / "real");
  const std::filesystem::path linked = dir.path() / "linked.sqlite";
  std::filesystem::create_symlink(dir.path() / "real" / "results.sqlite", linked);
  db_url = "sqlite:" + linked.string();
  auto server = start(true);
  http_client client("127.0.0.1", server->port());
  const std::string kept = report_text({"before", "", "", "", ""});
  ASSERT_EQ(client.post("/api/reports", kept, "text/plain")->status, 201);

  disk("fail");
  const std::string failed = report_text({"failing", "", "", "", ""});
  const auto answer = client.post("/api/reports", failed, "text/plain");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 503);
  EXPECT_NE(answer->body.find("may be kept"), std::string::npos) << answer->body;
  EXPECT_FALSE(answer->header("Retry-After").empty());
  disk("ok");
  const std::string later = report_text({"later", "", "", "", ""});
  EXPECT_EQ(client.post("/api/reports", later, "text/plain")->status, 503);
  const auto health = client.get("/healthz");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 503);
  EXPECT_NE(health->body.find("could not be flushed"), std::string::npos) << health->body;
  stop_quickly(*server);

  server = start(false);
  http_client again("127.0.0.1", server->port());
  EXPECT_EQ(again.get("/healthz")->status, 200);
  EXPECT_EQ(again.post("/api/reports", kept, "text/plain")->status, 200);
  EXPECT_EQ(again.post("/api/reports", failed, "text/plain")->status, 200) << "committed before its flush failed";
  EXPECT_EQ(again.post("/api/reports", later, "text/plain")->status, 201);
  stop_quickly(*server);
}

// The database file removed under a running collector: it can no longer keep anything, and its
// health says so.
TEST_F(collector_stall, HealthFindsTheDatabaseFileGone)
{
  if (postgresql_server() != nullptr)
    GTEST_SKIP() << "SQLite's own file";
  auto server = start(false);
  http_client client("127.0.0.1", server->port());
  ASSERT_EQ(client.get("/healthz")->status, 200);
  std::filesystem::remove(db_url.substr(std::string("sqlite:").size()));
  const auto health = client.get("/healthz");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 503);
  EXPECT_NE(health->body.find("the database file is gone"), std::string::npos) << health->body;
  stop_quickly(*server);
}

// The machine's crash simulated: the collector killed while reports arrive, and its log cut back
// to what its last sync made durable, as a power cut would leave it. Every report answered 201 is
// there after the restart.
TEST_F(collector_stall, ACrashLosingEveryUnsyncedWriteKeepsEveryAnsweredReport)
{
  if (postgresql_server() != nullptr)
    GTEST_SKIP() << "SQLite's own disk";
  const std::filesystem::path record = dir.path() / "synced";
  std::vector<std::string> environment{"LD_PRELOAD=" KORVANIS_SYNC_SHIM, "COLLECTOR_SYNC_RECORD=" + record.string(),
                                       "ASAN_OPTIONS=verify_asan_link_order=0"};
  auto server = std::make_unique<collector_process>(
      std::vector<std::string>{"--listen", "127.0.0.1:0", "--db", db_url, "--reports-per-minute", "0"}, dir.path(),
      true, environment);
  ASSERT_GT(server->port(), 0) << server->finish(0).standard_error;
  std::thread crash([&] {
    std::this_thread::sleep_for(300ms);
    ::kill(server->pid(), SIGKILL);
  });
  // Few enough that the log is not yet copied into the file and begun again, which would leave
  // its size no measure of what was synced.
  const std::vector<sent_report> sent = send_reports(server->port(), 4, 1s, "crash", 40);
  crash.join();
  server->finish(0);

  std::ifstream synced(record);
  std::uintmax_t durable = 0;
  std::string log;
  for (std::string size, path; synced >> size >> path;)
    if (path.size() > 4 && path.compare(path.size() - 4, 4, "-wal") == 0) {
      durable = std::stoull(size);
      log = path;
    }
  ASSERT_FALSE(log.empty()) << "the log was never synced";
  ASSERT_GE(std::filesystem::file_size(log), durable);
  unsigned char header[16] = {};
  std::ifstream(log, std::ios::binary).read(reinterpret_cast<char *>(header), sizeof header);
  ASSERT_EQ(header[12] | header[13] | header[14] | header[15], 0) << "the log was begun again: no measure";
  std::filesystem::resize_file(log, durable);

  server = start(false);
  http_client again("127.0.0.1", server->port());
  std::size_t answered = 0;
  for (const sent_report &r : sent)
    if (r.status == 201) {
      ++answered;
      const auto found = again.post("/api/reports", r.text, "text/plain");
      ASSERT_TRUE(found);
      EXPECT_EQ(found->status, 200) << "answered 201, lost in the crash";
    }
  EXPECT_GT(answered, 0u);
  stop_quickly(*server);
}

// Every process of the cluster stopped (SIGSTOP): the collector finds that it does not answer
// within a second or so and, until it answers again, refuses at once what needs it (503 with
// Retry-After) rather than have workers wait on it; its probe lets the database back in as soon as
// it answers. No report is stored after its client was answered, and a stop signal is honoured.
TEST_F(collector_stall, AFrozenPostgreSQLIsNoticedAndPagesAnsweredAtOnce)
{
  const char *freeze = std::getenv("COLLECTOR_TEST_POSTGRESQL_FREEZE");
  const char *thaw = std::getenv("COLLECTOR_TEST_POSTGRESQL_THAW");
  if (freeze == nullptr || thaw == nullptr)
    GTEST_SKIP() << "a PostgreSQL cluster of the test's own";
  auto server = start(false);
  http_client client("127.0.0.1", server->port(), std::chrono::seconds(30));
  ASSERT_EQ(client.post("/api/reports", report_text({"before", "", "", "", ""}), "text/plain")->status, 201);
  const steady::duration normal = p99(page_times(server->port(), 1s));
  const auto answering = [&](bool expected) {
    const auto metrics = client.get("/metrics");
    const std::string line = "\ncollector_database_answering " + std::string(expected ? "1" : "0") + "\n";
    return metrics && metrics->status == 200 && metrics->body.find(line) != std::string::npos;
  };
  ASSERT_TRUE(answering(true));

  // Writes under way as it freezes, so that it freezes with a batch in the writer's hands.
  std::vector<sent_report> sent;
  std::thread sending([&] { sent = send_reports(server->port(), 4, 4300ms, "frozen"); });
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(std::system(freeze), 0);
  struct thawed {
    const char *command;
    bool frozen = true;
    void now()
    {
      EXPECT_EQ(std::system(command), 0);
      frozen = false;
    }
    ~thawed()
    {
      if (frozen)
        now();
    }
  } thaw_it{thaw};

  std::vector<steady::duration> pages, health_times;
  std::thread reader([&] { pages = page_times(server->port(), 4s, true); });
  std::thread health([&] {
    http_client asking("127.0.0.1", server->port(), std::chrono::seconds(30));
    for (const auto until = steady::now() + 4s; steady::now() < until;) {
      const auto began = steady::now();
      const auto answer = asking.get("/healthz");
      health_times.push_back(steady::now() - began);
      EXPECT_TRUE(answer && answer->status == 503) << (answer ? answer->body : "no answer");
    }
  });
  // Once found not to answer, it is given no write to wait on: one sent then is refused at once and
  // nothing of it kept, while those sent before it was found are no longer waited on.
  const auto us = [](steady::duration d) { return std::chrono::duration_cast<std::chrono::microseconds>(d).count(); };
  const std::string refused = report_text({"refused", "", "", "", ""});
  EXPECT_TRUE(eventually([&] { return answering(false); }));
  const auto refused_at = steady::now();
  const auto refusal = client.post("/api/reports", refused, "text/plain");
  const auto refusal_took = steady::now() - refused_at;
  sending.join();
  reader.join();
  health.join();
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->status, 503);
  EXPECT_FALSE(refusal->header("Retry-After").empty());
  EXPECT_NE(refusal->body.find("does not answer"), std::string::npos) << refusal->body;
  EXPECT_LT(refusal_took, page_bound(normal)) << us(refusal_took) << " us";
  const auto slowest =
      std::max_element(sent.begin(), sent.end(), [](const sent_report &a, const sent_report &b) { return a.took < b.took; });
  ASSERT_NE(slowest, sent.end());
  EXPECT_LT(slowest->took, 3s) << "a write waited on the frozen server after it was found";
  EXPECT_LT(p99(pages), page_bound(normal)) << "normal p99 " << us(normal) << " us";
  // The first pages after the freeze wait until it is found, and no longer.
  EXPECT_LT(*std::max_element(pages.begin(), pages.end()), 3s);
  EXPECT_LT(p99(health_times), page_bound(normal));
  const auto said = client.get("/healthz");
  ASSERT_TRUE(said);
  EXPECT_NE(said->body.find("does not answer"), std::string::npos) << said->body;
  EXPECT_TRUE(answering(false));

  thaw_it.now();
  const auto thawed_at = steady::now();
  ASSERT_TRUE(eventually([&] {
    const auto page = client.get("/");
    return page && page->status == 200;
  }));
  EXPECT_LT(steady::now() - thawed_at, 2s) << "let back in only " << us(steady::now() - thawed_at) << " us after";
  EXPECT_EQ(client.get("/healthz")->status, 200);
  EXPECT_TRUE(answering(true));
  EXPECT_EQ(client.post("/api/reports", refused, "text/plain")->status, 201) << "stored after it was refused";

  // Frozen again with reports waiting for it, found so, and stopped meanwhile: each report is
  // answered, and none holds the stop.
  ASSERT_EQ(std::system(freeze), 0);
  thaw_it.frozen = true;
  std::vector<sent_report> waiting;
  std::thread senders([&] { waiting = send_reports(server->port(), 2, 30s, "waiting", 1); });
  EXPECT_TRUE(eventually([&] { return answering(false); }));
  stop_quickly(*server);
  senders.join();
  thaw_it.now();
  server = start(false);
  http_client again("127.0.0.1", server->port());
  expect_answers_held(again, sent);
  expect_answers_held(again, waiting);
  stop_quickly(*server);
}

// The answer to a write's COMMIT lost on its way back, the connection closed or the answer held
// past the write's deadline: the server has kept the write, so its client is told that it may be
// kept, and sent again it is found by its digest and answered 200 with the id it has.
TEST_F(collector_stall, ACommitWhoseAnswerIsLostOnPostgreSQLIsAnsweredAsMayBeKept)
{
  const char *postgresql = postgresql_server();
  if (postgresql == nullptr)
    GTEST_SKIP() << "PostgreSQL's connection";
  struct lost_answer {
    const char *mode, *path, *media_type, *table;
    std::string body;
  };
  const lost_answer cases[] = {
      {"close", "/api/reports", "text/plain", "reports", report_text({"closed", "", "", "", ""})},
      {"hold", "/api/runs", "application/json", "runs", run_suite_document().dump()},
  };
  const std::filesystem::path losing = dir.path() / "relay-control";
  const commit_relay relay(postgresql, losing);
  ASSERT_TRUE(relay.started());
  const std::string direct = db_url;
  db_url = relay.through(postgresql, direct);
  auto server = start(false);
  http_client client("127.0.0.1", server->port(), std::chrono::seconds(30));
  for (const lost_answer &c : cases) {
    SCOPED_TRACE(c.mode);
    std::ofstream(losing) << c.mode;
    const auto lost = client.post(c.path, c.body, c.media_type);
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->status, 503);
    EXPECT_NE(lost->body.find("may be kept: send it again"), std::string::npos) << lost->body;
    EXPECT_FALSE(lost->header("Retry-After").empty());
    const std::vector<std::string> kept = ids_in(direct, c.table);
    ASSERT_EQ(kept.size(), 1u) << "the server did not commit it";
    const auto again = client.post(c.path, c.body, c.media_type);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200) << again->body;
    EXPECT_EQ(json::parse(again->body, nullptr, false).value("id", std::int64_t{0}), std::stoll(kept.front()));
  }
  stop_quickly(*server);
}

} // namespace
