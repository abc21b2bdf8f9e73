// korvanis runs through HTTP against the real collector on loopback, on SQLite, or on PostgreSQL
// when the run is given a cluster (with_postgresql.sh): the real korvanis's documents, each taken
// once; what is refused and where; the pages and downloads.
#include "collector_process.h"
#include "http_client.h"
#include "report_text.h"
#include "run_document.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <sched.h>

namespace {

using namespace collector_test;
using json = nlohmann::json;

// What the collector takes of a run.
constexpr std::size_t most_run_bytes = 64 * 1024 * 1024;

// What korvanis writes on standard output for these arguments.
std::string korvanis_output(const std::string &arguments)
{
  // The command goes through the shell. pclose runs when the pointer goes out of scope, and not at
  // all if popen returned null; the exit status is not looked at.
  std::unique_ptr<FILE, int (*)(FILE *)> out(::popen((std::string(KORVANIS) + " " + arguments).c_str(), "r"), ::pclose);
  std::string text;
  char buffer[65536];
  std::size_t n;
  // If the command could not be started the loop is skipped and the text stays empty.
  while (out && (n = std::fread(buffer, 1, sizeof buffer, out.get())) > 0)
    text.append(buffer, n);
  return text;
}

// A new collector and database for every test: the tests count on the first run kept getting id 1.
class collector_runs : public ::testing::Test {
protected:
  void SetUp() override
  {
    server = std::make_unique<collector_process>(
        std::vector<std::string>{"--listen", "127.0.0.1:0", "--db", fresh_database_url(dir)}, dir.path());
    ASSERT_GT(server->port(), 0) << server->finish(0).standard_error;
    // Made only once the port is known to be good.
    http = server->client();
  }

  // Empty when no answer came, so callers check the optional before the status.
  std::optional<http_reply> post(const std::string &body, const std::string &type = "application/json")
  {
    return http->post("/api/runs", body, type);
  }

  // Returns the id the collector gave, or 0 after a failed expectation, so that a test goes on and
  // reports what else is wrong.
  std::int64_t post_run(const std::string &body, int status = 201)
  {
    const auto res = post(body);
    EXPECT_TRUE(res && res->status == status) << (res ? res->body : "no answer");
    return res && res->status == status ? json::parse(res->body).at("id").get<std::int64_t>() : 0;
  }

  http_reply get(const std::string &path, int status = 200)
  {
    const auto res = http->get(path);
    EXPECT_TRUE(res) << path;
    // A fatal assertion cannot be used in a function that returns a value, so a missing answer
    // becomes an empty reply and the caller's searches in it fail.
    if (!res)
      return {};
    EXPECT_EQ(res->status, status) << path << ": " << res->body.substr(0, 400);
    return *res;
  }

  // Destroyed last, after the client and the server declared below it.
  scratch_directory dir;
  std::unique_ptr<collector_process> server;
  std::unique_ptr<http_client> http;
};

TEST_F(collector_runs, TakesWhatTheRealKorvanisWritesEachDocumentOnce)
{
  std::vector<std::string> documents{korvanis_output("-b all -t2 -g0.01 -m1 --json")};
  for (int test = 1; test <= 9; ++test)
    if (test != 8) // test 8 takes some 10 s whatever its -g; its shape is in the validator's table
      documents.push_back(korvanis_output("-b" + std::to_string(test) + " -g0.01 -m1 --json"));
  documents.push_back(korvanis_output("-b10 -t2 --json"));
  for (std::size_t i = 0; i < documents.size(); ++i) {
    SCOPED_TRACE(documents[i].substr(0, 300));
    const auto res = post(documents[i]);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 201) << res->body;
    const std::string id = std::to_string(i + 1);
    EXPECT_EQ(json::parse(res->body), (json{{"id", i + 1}, {"url", "/runs/" + id}}));
    EXPECT_EQ(res->header("Location"), "/runs/" + id);
    // The same document again, and written another way: the run already kept.
    const auto again = post(json::parse(documents[i]).dump());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200) << again->body;
    EXPECT_EQ(json::parse(again->body), (json{{"id", i + 1}, {"url", "/runs/" + id}}));
  }
  const json listed = json::parse(get("/api/runs").body);
  EXPECT_EQ(listed.at("runs").size(), documents.size());
  EXPECT_TRUE(listed.at("next").is_null());
  // Given back whole: the suite's document as it was sent.
  EXPECT_EQ(json::parse(get("/api/runs/1").body), json::parse(documents[0]));
  const std::string last = std::to_string(documents.size());
  EXPECT_EQ(json::parse(get("/api/runs/" + last).body).at("test"), 10);
  // Test 10 on its page: the pairs as a heat map, their median among the headlines.
  const std::string page = get("/runs/" + last).body;
  EXPECT_NE(page.find("<svg class=\"heat-map\""), std::string::npos) << page;
  EXPECT_NE(page.find("Core to core latency (median pair)"), std::string::npos) << page;
  EXPECT_EQ(page.find("<script"), std::string::npos);
}

// The upload the README and the overview give, typed as they give it, at korvanis's defaults: the
// run is taken, its page is there, and its curves and mem tests reach memory.
TEST_F(collector_runs, TakesTheDocumentedUploadAtKorvanisDefaults)
{
  const std::string program = KORVANIS;
  const char *path = std::getenv("PATH");
  ::setenv("PATH", (program.substr(0, program.rfind('/')) + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
  const std::string address = "http://127.0.0.1:" + std::to_string(server->port()) + "/api/runs";
  const std::string commands[] = {"korvanis -b all --json | curl --json @- " + address,
                                  "korvanis -b all -t0 --json | curl --json @- " + address};
  // Both at once, since at the defaults each takes seconds: the first on one CPU, the second, whose
  // -t0 means every CPU it may run on, on the next two, where the machine has them.
  cpu_set_t allowed;
  ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &allowed))
      cpus.push_back(cpu);
  std::vector<std::unique_ptr<FILE, int (*)(FILE *)>> pipelines;
  for (std::size_t i = 0; i < std::size(commands); ++i) {
    cpu_set_t given;
    CPU_ZERO(&given);
    for (std::size_t k = i == 0 ? 0 : 1; k < (i == 0 ? 1 : 3); ++k)
      CPU_SET(cpus[std::min(k, cpus.size() - 1)], &given);
    ASSERT_EQ(::sched_setaffinity(0, sizeof given, &given), 0);
    pipelines.emplace_back(::popen(commands[i].c_str(), "r"), ::pclose);
    ASSERT_TRUE(pipelines.back()) << commands[i];
  }
  ASSERT_EQ(::sched_setaffinity(0, sizeof allowed, &allowed), 0);
  for (std::size_t i = 0; i < pipelines.size(); ++i) {
    SCOPED_TRACE(commands[i]);
    std::string answer;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipelines[i].get())) > 0;)
      answer.append(buffer, n);
    EXPECT_EQ(::pclose(pipelines[i].release()), 0);
    const json taken = json::parse(answer, nullptr, false);
    ASSERT_TRUE(taken.contains("url")) << answer;
    const std::string id = std::to_string(taken.at("id").get<std::int64_t>());
    EXPECT_NE(get(taken.at("url").get<std::string>()).body.find("<h1>Run " + id + "</h1>"), std::string::npos);
    const json document = json::parse(get("/api/runs/" + id).body);
    // Test 10, on two CPUs or more, has pairs of CPUs, not lines.
    for (const json &test : document.at("tests"))
      if (test.at("test") != 10) {
        EXPECT_EQ(test.at("lines").back().at("where"), "memory") << test.at("test");
      }
  }
}

TEST_F(collector_runs, RefusesWhatIsNotKorvanisWithWhereItIsWrong)
{
  ordered_json suite = run_suite_document();
  suite["tests"][2]["lines"][0]["best"] = "fast";
  const auto wrong = post(suite.dump());
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->status, 400);
  EXPECT_EQ(json::parse(wrong->body), (json{{"error", "a figure is expected here"}, {"at", "/tests/2/lines/0/best"}}));

  struct refusal {
    const char *what;
    std::string body, type;
    int status;
    std::string error;
  };
  const std::string valid = run_suite_document().dump();
  const refusal cases[] = {
      {"as text", valid, "text/plain", 415, "send the run as application/json"},
      {"over 64 MiB", valid + std::string(most_run_bytes, ' '), "application/json", 413, ""},
      {"not JSON", "{\"suite\":", "application/json", 400, "not JSON"},
      // One such request took the server down: its printing of the document recursed per level.
      {"100,000 levels in the system",
       valid.substr(0, valid.find("\"system\":{") + 10) + "\"deep\":" + std::string(100000, '[') + std::string(100000, ']') +
           "," + valid.substr(valid.find("\"system\":{") + 10),
       "application/json", 400, "korvanis nests at most 64 levels"},
  };
  for (const refusal &c : cases) {
    SCOPED_TRACE(c.what);
    const auto res = post(c.body, c.type);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status) << res->body;
    EXPECT_EQ(json::parse(res->body).value("error", "").rfind(c.error, 0), 0u) << res->body;
  }
  EXPECT_TRUE(json::parse(get("/api/runs").body).at("runs").empty());
  // 64 MiB exactly is taken: blanks after the document.
  const std::string padded = valid + std::string(most_run_bytes - valid.size(), ' ');
  EXPECT_EQ(post_run(padded), 1);
}

// -b all on the largest machine taken, 1,024 CPUs, as korvanis writes it (indented): test 10's
// 523,776 pairs are kept and drawn, and its page weighs no more than a 64-CPU machine's.
TEST_F(collector_runs, TakesAndShowsTheRunOfAMachineOf1024Cpus)
{
  if (too_slow_for_the_largest_run)
    GTEST_SKIP() << "the sanitizers' build";
  const std::string largest = suite_with_pairs_of(1024);
  EXPECT_LT(largest.size(), most_run_bytes);
  const std::string big = std::to_string(post_run(largest)), small = std::to_string(post_run(suite_with_pairs_of(64)));
  const std::string page = get("/runs/" + big).body, page_of_64 = get("/runs/" + small).body;
  EXPECT_NE(page.find("each square the median of the pairs between two blocks of 16 CPUs"), std::string::npos);
  EXPECT_LT(page.size(), page_of_64.size() * 11 / 10);
}

TEST_F(collector_runs, PagesAndDownloadsOfTheRunsKept)
{
  const std::string model = "Vendor <b>X</b> & \"Co\" 1/2";
  const std::int64_t a = post_run(run_suite_document(model, 16, 1).dump());
  const std::int64_t b = post_run(run_suite_document(model, 16, 2).dump());
  const std::int64_t c = post_run(run_suite_document("Other CPU", 8, 1.5).dump());

  const std::string run = get("/runs/" + std::to_string(b)).body;
  EXPECT_NE(run.find("Vendor &lt;b&gt;X&lt;/b&gt; &amp; &quot;Co&quot; 1/2"), std::string::npos);
  EXPECT_EQ(run.find("<b>X</b>"), std::string::npos);
  EXPECT_NE(run.find("Mb/s"), std::string::npos);
  EXPECT_NE(run.find(" ns"), std::string::npos);
  EXPECT_NE(run.find("faster than 1 of the 1 other run on 16 threads with blocks in L1 (100 %)"), std::string::npos);
  EXPECT_NE(run.find("Copy (floating point), in L3"), std::string::npos);
  get("/runs/99", 404);
  get("/runs/x", 404);

  const std::string compared = get("/compare?runs=" + std::to_string(a) + "," + std::to_string(b)).body;
  EXPECT_NE(compared.find("2.00\xC3\x97"), std::string::npos);
  get("/compare?runs=1,x", 400);
  get("/compare?runs=1,2,3,1,2,3,1,2,3", 400);
  get("/compare?runs=1,77", 404);
  get("/compare", 400);

  const std::string models = get("/cpus").body;
  const std::string link = "/cpus/Vendor%20%3Cb%3EX%3C%2Fb%3E%20%26%20%22Co%22%201%2F2";
  EXPECT_NE(models.find("href=\"" + link + "\""), std::string::npos);
  // The link reaches the model whose name holds a '/', and its name stays text there.
  const std::string linked = get(link).body;
  EXPECT_NE(linked.find("Vendor &lt;b&gt;X&lt;/b&gt; &amp; &quot;Co&quot; 1/2"), std::string::npos);
  EXPECT_NE(linked.find("2 runs"), std::string::npos);
  EXPECT_EQ(linked.find("<b>X</b>"), std::string::npos);
  get("/cpus/Vendor%20%3Cb%3EX%3C/b%3E%20%26%20%22Co%22%201/2", 404);
  const std::string other = get("/cpus/Other%20CPU").body;
  EXPECT_NE(other.find("1 run"), std::string::npos);
  EXPECT_NE(other.find("/runs/" + std::to_string(c)), std::string::npos);
  get("/cpus/Nothing", 404);

  const std::string found = get("/runs?cpu=vendor&test=3&threads=16").body;
  EXPECT_NE(found.find("/runs/" + std::to_string(a) + "\""), std::string::npos);
  EXPECT_EQ(found.find("/runs/" + std::to_string(c) + "\""), std::string::npos);
  get("/runs?test=11", 400);
  get("/runs?page=0", 400);
  get("/api/runs?threads=x", 400);

  const json page = json::parse(get("/api/runs?cpu=vendor").body);
  ASSERT_EQ(page.at("runs").size(), 2u);
  EXPECT_EQ(page.at("runs").at(0).at("id"), b);
  EXPECT_EQ(page.at("runs").at(0).at("document").at("suite"), "all");
  const http_reply csv = get("/api/runs?threads=8&format=csv");
  EXPECT_EQ(csv.header("Content-Type"), "text/csv; charset=utf-8");
  std::size_t rows = 0;
  for (char ch : csv.body)
    rows += ch == '\n';
  // The header, then each of the suite's lines: five tests of 11 blocks, two of four kernels.
  EXPECT_EQ(rows, 1u + 5 * 11 + 2 * 4);
  EXPECT_EQ(csv.body.rfind("run,received,date,processor,memory,test,name,threads,gigabytes,megabytes,kernels,line,"
                           "bytes,where,best,median,worst,repeats,unit\r\n",
                           0),
            0u);
  EXPECT_NE(csv.body.find(",3,INTmem,8,0.05,1,AVX2,Triad,1048576,L3,"), std::string::npos);

  // The leaderboard: the best Triad first, each with its figure; a figure that is no headline is refused.
  const json board = json::parse(get("/api/runs?sort=6.triad&threads=16").body);
  ASSERT_EQ(board.at("runs").size(), 2u);
  EXPECT_EQ(board.at("runs").at(0).at("id"), b);
  EXPECT_EQ(board.at("runs").at(0).at("figure").at("where"), "memory"); // 3 x 1 Mb on 16 threads: 48 Mb
  EXPECT_EQ(json::parse(get("/api/runs?sort=6.triad&threads=16&order=worst").body).at("runs").at(0).at("id"), a);
  EXPECT_NE(get("/runs?sort=6.triad&threads=16").body.find("Triad (floating point)</th>"), std::string::npos);
  // The processors by their Triad median, on as many threads with the data in the same place.
  const std::string by_triad = get("/cpus?sort=6.triad").body;
  const std::size_t vendor = by_triad.find("Vendor &lt;b&gt;X"), other_cpu = by_triad.find("Other CPU");
  ASSERT_NE(vendor, std::string::npos);
  ASSERT_NE(other_cpu, std::string::npos);
  EXPECT_LT(other_cpu, vendor); // 1.5 times the figures, above the median bin of 1 and 2 times
  EXPECT_NE(by_triad.find("about "), std::string::npos);
  const std::string sixteen = get("/cpus?sort=6.triad&threads=16&order=worst").body;
  EXPECT_EQ(sixteen.find("Other CPU"), std::string::npos);
  EXPECT_NE(sixteen.find("Vendor &lt;b&gt;X"), std::string::npos);
  get("/cpus?sort=6.nothing", 400);
  get("/runs?sort=6.nothing", 400);
  get("/runs?order=worst", 400);
  get("/runs?sort=6.triad&where=L0", 400);
}

// A run's page ranks it among the others: another run of its processor makes it another page,
// under another ETag, while a run of another processor leaves the model's median as it was.
TEST_F(collector_runs, ARunsPageChangesItsETagWhenItsRanksChange)
{
  const std::int64_t a = post_run(run_suite_document("Model A", 16, 1).dump());
  const auto etag_of_a = [&] { return get("/runs/" + std::to_string(a)).header("ETag"); };
  const std::string first = etag_of_a();
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(etag_of_a(), first);
  post_run(run_suite_document("Model A", 16, 2).dump());
  const std::string second = etag_of_a();
  EXPECT_NE(second, first);
  const auto res = http->request("GET", "/runs/" + std::to_string(a), "", {{"If-None-Match", first}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->header("ETag"), second);
}

TEST_F(collector_runs, TheOverviewShowsHowToSendARunAndReportsLinkTheirProcessorsRuns)
{
  post_run(run_suite_document("AMD Ryzen 7 7700 8-Core Processor").dump());
  const std::string overview = get("/").body;
  EXPECT_NE(overview.find("korvanis -b all -t0 --json | curl --json @- http://127.0.0.1:" + std::to_string(server->port()) +
                          "/api/runs"),
            std::string::npos);
  const auto hostile = http->request("GET", "/", "", {{"Host", "evil.example\"><script>x</script>"}});
  ASSERT_TRUE(hostile);
  EXPECT_EQ(hostile->status, 200);
  EXPECT_NE(hostile->body.find("curl --json @- http://HOST/api/runs"), std::string::npos);

  const auto res = http->post("/api/reports", report_text({"ryzen 7 7700", "3.8", "", "", ""}), "text/plain");
  ASSERT_TRUE(res && res->status == 201);
  const std::string report = get(json::parse(res->body).at("url").get<std::string>()).body;
  EXPECT_NE(report.find("href=\"/cpus/AMD%20Ryzen%207%207700%208-Core%20Processor\""), std::string::npos);

  // Reports and runs together: the overview counts both, /reports lists the reports, a run's page
  // links the reports whose Processor line its model holds, and those are found.
  const auto other = http->post("/api/reports", report_text({"<b>Xeon</b>", "2.0", "", "", ""}), "text/plain");
  ASSERT_TRUE(other && other->status == 201);
  EXPECT_NE(get("/").body.find("2 reports \xC2\xB7 1 korvanis run<"), std::string::npos);
  const std::string all = get("/reports").body;
  EXPECT_NE(all.find("ryzen 7 7700"), std::string::npos);
  EXPECT_NE(all.find("&lt;b&gt;Xeon&lt;/b&gt;"), std::string::npos);
  EXPECT_EQ(all.find("<b>Xeon"), std::string::npos);
  const std::string run = get("/runs/1").body;
  const std::string link = "/reports?cpu=AMD%20Ryzen%207%207700%208-Core%20Processor";
  EXPECT_NE(run.find("href=\"" + link + "\""), std::string::npos);
  const std::string matching = get(link).body;
  EXPECT_NE(matching.find("ryzen 7 7700"), std::string::npos);
  EXPECT_EQ(matching.find("Xeon"), std::string::npos);
  EXPECT_NE(get("/reports?cpu=XEON").body.find("Xeon"), std::string::npos);
  EXPECT_NE(get("/reports?page=2").body.find("None yet."), std::string::npos);
  get("/reports?page=0", 400);
  get("/reports?cpu=" + std::string(300, 'x'), 400);
}

} // namespace
