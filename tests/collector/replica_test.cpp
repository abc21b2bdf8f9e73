// A collector with its reads on a streaming standby of its PostgreSQL (with_postgresql.sh
// --standby): pages from the standby, a write readable at once at the URL it was answered with,
// pages served with the primary stopped and writes refused until it is back, and a standby that
// falls behind or goes away left out of reads until it is back.
#include "collector_process.h"
#include "page_times.h"
#include "report_text.h"

#include <libpq-fe.h>
#include <nlohmann/json.hpp>

#include <regex>

namespace {

using namespace collector_test;
using json = nlohmann::json;

const std::array<std::string, 5> machine{"Ryzen 7 7700", "3.8", "AMD X670", "DDR5-6000 CL30", "Debian 12"};

std::string report_with(int first_average)
{
  return report_text(machine, {std::to_string(first_average), "2", "3", "4", "5", "6"});
}

// One statement on a server, as its superuser; false when it could not be run.
bool run_sql(const std::string &url, const std::string &statement)
{
  PGconn *connection = PQconnectdb(url.c_str());
  PGresult *result = PQexec(connection, statement.c_str());
  const bool ok = PQresultStatus(result) == PGRES_TUPLES_OK || PQresultStatus(result) == PGRES_COMMAND_OK;
  PQclear(result);
  PQfinish(connection);
  return ok;
}

bool run_command(const char *variable)
{
  const char *command = std::getenv(variable);
  return command != nullptr && std::system(command) == 0;
}

// The value of one sample of /metrics, or -1.
double metric(http_client &http, const std::string &sample)
{
  const auto res = http.get("/metrics");
  if (!res)
    return -1;
  const std::size_t at = res->body.find("\n" + sample + " ");
  return at == std::string::npos ? -1 : std::stod(res->body.substr(at + sample.size() + 2));
}

class collector_replicas : public ::testing::Test {
protected:
  void SetUp() override
  {
    if (std::getenv("COLLECTOR_TEST_STANDBY") == nullptr)
      GTEST_SKIP() << "run by with_postgresql.sh --standby";
    primary = fresh_database_url(dir);
    const std::string name = primary.substr(primary.rfind('/') + 1);
    standby = std::string(std::getenv("COLLECTOR_TEST_STANDBY")) + "/" + name;
    ASSERT_TRUE(eventually([&] { return run_sql(standby, "SELECT 1"); })) << "the standby has no " << name;
    server = std::make_unique<collector_process>(std::vector<std::string>{"--listen", "127.0.0.1:0", "--db", primary,
                                                                          "--read-db", standby, "--reports-per-minute",
                                                                          "0"},
                                                 dir.path());
    ASSERT_GT(server->port(), 0) << server->finish(0).standard_error;
    http = server->client();
    ASSERT_TRUE(standby_in_use(true));
  }

  void TearDown() override
  {
    // What a test stopped or paused is back for the next.
    if (!run_sql(std::getenv("COLLECTOR_TEST_POSTGRESQL") + std::string("/postgres"), "SELECT 1"))
      run_command("COLLECTOR_TEST_POSTGRESQL_START");
    if (!run_sql(std::getenv("COLLECTOR_TEST_STANDBY") + std::string("/postgres"), "SELECT 1"))
      run_command("COLLECTOR_TEST_STANDBY_START");
    run_sql(std::getenv("COLLECTOR_TEST_STANDBY") + std::string("/postgres"), "SELECT pg_wal_replay_resume()");
  }

  // Waits until /metrics and /healthz both say the standby is (or is not) read from.
  bool standby_in_use(bool in_use)
  {
    return eventually([&] {
      const auto health = http->get("/healthz");
      return metric(*http, "collector_read_source_up{source=\"replica 1\"}") == (in_use ? 1 : 0) && health &&
             health->status == 200 &&
             (health->body.find("replica 1: in use") != std::string::npos) == in_use;
    });
  }

  double reads_from(const std::string &source)
  {
    return metric(*http, "collector_database_reads_total{source=\"" + source + "\"}");
  }

  // The id and the URL of a report stored through the collector.
  std::pair<std::int64_t, std::string> store(int first_average)
  {
    const auto res = http->post("/api/reports", report_with(first_average), "text/plain");
    EXPECT_TRUE(res && res->status == 201) << (res ? res->body : "no answer");
    if (!res || res->status != 201)
      return {0, ""};
    const json answer = json::parse(res->body);
    EXPECT_EQ(res->header("Location"), answer.at("url").get<std::string>());
    return {answer.at("id").get<std::int64_t>(), answer.at("url").get<std::string>()};
  }

  scratch_directory dir;
  std::string primary, standby;
  std::unique_ptr<collector_process> server;
  std::unique_ptr<http_client> http;
};

// Pages are read from the standby, not the primary; a report just stored is read at the URL of its
// 201 even while the standby has not replayed it.
TEST_F(collector_replicas, PagesComeFromTheStandbyAndAWriteIsReadAtItsURLAtOnce)
{
  const auto [id, url] = store(100);
  ASSERT_TRUE(eventually([&, id = id] {
    const auto res = http->get("/reports/" + std::to_string(id));
    return res && res->status == 200;
  }));
  const double primary_reads = reads_from("primary"), standby_reads = reads_from("replica 1");
  for (const char *page : {"/", "/api/stats", "/runs", "/cpus"}) {
    const auto res = http->get(page);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << page;
  }
  EXPECT_GT(reads_from("replica 1"), standby_reads);
  EXPECT_EQ(reads_from("primary"), primary_reads);

  ASSERT_TRUE(run_sql(standby, "SELECT pg_wal_replay_pause()"));
  for (int i = 0; i < 5; ++i) {
    const auto [stored, at] = store(200 + i);
    EXPECT_NE(at, "/reports/" + std::to_string(stored)); // it says where the write is read
    EXPECT_EQ(at.rfind("/reports/" + std::to_string(stored) + "?", 0), 0u) << at;
    const auto page = http->get(at);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200) << at;
    EXPECT_NE(page->body.find("Report " + std::to_string(stored)), std::string::npos);
    const auto api = http->get("/api/reports/" + std::to_string(stored) + at.substr(at.find('?')));
    ASSERT_TRUE(api);
    EXPECT_EQ(api->status, 200);
  }
  // The upload form leads to the same kind of URL.
  const auto form = http->post_form("/reports", {{"report", report_with(300), "result.txt", "text/plain"}});
  ASSERT_TRUE(form);
  EXPECT_EQ(form->status, 303);
  const auto landed = http->get(form->header("Location"));
  ASSERT_TRUE(landed);
  EXPECT_EQ(landed->status, 200) << form->header("Location");
}

// With the primary stopped, pages are still served from the standby and writes are answered 503
// with Retry-After; once it is back, writes go on.
TEST_F(collector_replicas, WithThePrimaryStoppedPagesAreServedAndWritesWaitForIt)
{
  const auto [id, url] = store(100);
  const std::string page = "/reports/" + std::to_string(id);
  ASSERT_TRUE(eventually([&] {
    const auto res = http->get(page);
    return res && res->status == 200;
  }));
  ASSERT_TRUE(run_command("COLLECTOR_TEST_POSTGRESQL_STOP"));
  for (const std::string &path : {page, std::string("/"), std::string("/api/stats"), url}) {
    const auto res = http->get(path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << path << ": " << res->body.substr(0, 200);
  }
  const auto refused = http->post("/api/reports", report_with(400), "text/plain");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 503);
  EXPECT_FALSE(refused->header("Retry-After").empty());
  EXPECT_TRUE(eventually([&] {
    const auto health = http->get("/healthz");
    return health && health->status == 200 && health->body.find("primary: unavailable") != std::string::npos;
  }));
  EXPECT_EQ(metric(*http, "collector_read_source_up{source=\"primary\"}"), 0);

  ASSERT_TRUE(run_command("COLLECTOR_TEST_POSTGRESQL_START"));
  EXPECT_TRUE(eventually([&] {
    const auto res = http->post("/api/reports", report_with(400), "text/plain");
    return res && res->status == 201;
  }));
  EXPECT_TRUE(standby_in_use(true));
}

// With the primary frozen (every process stopped), pages keep coming from the standby at their
// normal latency, and health and metrics say that the primary does not answer until it does.
TEST_F(collector_replicas, WithThePrimaryFrozenPagesComeFromTheStandbyAtTheirNormalLatency)
{
  store(100);
  const auto normal = p99(page_times(server->port(), std::chrono::seconds(1)));
  ASSERT_TRUE(run_command("COLLECTOR_TEST_POSTGRESQL_FREEZE"));
  struct thawed {
    bool frozen = true;
    ~thawed() { EXPECT_TRUE(!frozen || run_command("COLLECTOR_TEST_POSTGRESQL_THAW")); }
  } thaw_at_end;
  const auto pages = page_times(server->port(), std::chrono::seconds(2));
  EXPECT_LT(p99(pages), page_bound(normal));
  EXPECT_TRUE(eventually([&] {
    const auto health = http->get("/healthz");
    return health && health->status == 200 && health->body.find("primary: unavailable") != std::string::npos;
  }));
  EXPECT_EQ(metric(*http, "collector_database_answering"), 0);
  EXPECT_EQ(metric(*http, "collector_read_source_up{source=\"primary\"}"), 0);

  // The standby is looked at as often as ever: the looks at the frozen primary hold none of its.
  const auto health_says = [&](const std::string &line) {
    const auto health = http->get("/healthz");
    return health && health->body.find(line) != std::string::npos;
  };
  ASSERT_TRUE(run_command("COLLECTOR_TEST_STANDBY_STOP"));
  EXPECT_TRUE(eventually([&] { return health_says("replica 1: left out, unavailable"); }));
  ASSERT_TRUE(run_command("COLLECTOR_TEST_STANDBY_START"));
  const auto started_at = std::chrono::steady_clock::now();
  EXPECT_TRUE(eventually([&] { return health_says("replica 1: in use"); }));
  EXPECT_LT(std::chrono::steady_clock::now() - started_at, std::chrono::seconds(2))
      << "the standby was taken back only at a look the frozen primary let through";
  thaw_at_end.frozen = false;
  ASSERT_TRUE(run_command("COLLECTOR_TEST_POSTGRESQL_THAW"));
  EXPECT_TRUE(eventually([&] { return metric(*http, "collector_database_answering") == 1; }));
  EXPECT_TRUE(standby_in_use(true));
}

// A standby that stops replaying is left out of reads once it is behind, and one that stops is
// left out at once; each is read from again when it is back.
TEST_F(collector_replicas, AStandbyBehindOrGoneIsLeftOutUntilItIsBack)
{
  ASSERT_TRUE(run_sql(standby, "SELECT pg_wal_replay_pause()"));
  const auto [id, url] = store(100);
  ASSERT_TRUE(standby_in_use(false));
  const auto health = http->get("/healthz");
  ASSERT_TRUE(health);
  EXPECT_NE(health->body.find("replica 1: left out, behind by"), std::string::npos) << health->body;
  // Left out, so not even the plain URL misses the report.
  const auto behind = http->get("/reports/" + std::to_string(id));
  ASSERT_TRUE(behind);
  EXPECT_EQ(behind->status, 200);
  ASSERT_TRUE(run_sql(standby, "SELECT pg_wal_replay_resume()"));
  ASSERT_TRUE(standby_in_use(true));

  ASSERT_TRUE(run_command("COLLECTOR_TEST_STANDBY_STOP"));
  for (int i = 0; i < 10; ++i) {
    const auto res = http->get("/reports/" + std::to_string(id));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << res->body.substr(0, 200);
  }
  ASSERT_TRUE(standby_in_use(false));
  const auto gone = http->get("/healthz");
  ASSERT_TRUE(gone);
  EXPECT_NE(gone->body.find("replica 1: left out, unavailable"), std::string::npos) << gone->body;
  ASSERT_TRUE(run_command("COLLECTOR_TEST_STANDBY_START"));
  EXPECT_TRUE(standby_in_use(true));
}

} // namespace
