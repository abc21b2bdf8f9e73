// The collector's API and pages through HTTP against the real server on loopback, on SQLite,
// or on PostgreSQL when the run is given a cluster (with_postgresql.sh).
#include "collector_process.h"
#include "report_text.h"
#include "run_document.h"

#include <nlohmann/json.hpp>

#include <netinet/in.h>
#include <sys/socket.h>

#include <regex>
#include <set>
#include <thread>

namespace {

using namespace collector_test;
using json = nlohmann::json;

// The five description fields in the order of the report's lines: processor, speed, chipset,
// memory type, OS. Several tests compare answers with these literal texts, so a change here has to
// be made in their expectations too.
const std::array<std::string, 5> machine{"Ryzen 7 7700", "3.8", "AMD X670", "DDR5-6000 CL30", "Debian 12"};

// GoogleTest builds a new fixture object for each test, so each one has its own directory,
// database and server process. That is why tests can count on the first stored report having id 1
// and on exact totals in /api/stats. Tests that end the server call start() again to go on with
// the same database.
class collector_api : public ::testing::Test {
protected:
  void SetUp() override
  {
    // Chosen here and not in start(), so that a second start() in the same test opens the database
    // the first server wrote.
    db_url = fresh_database_url(dir);
    start();
  }

  // Port 0 lets the system pick a free port, which server->port() then reports; a port of 0
  // afterwards means the server did not come up, and its standard error is shown. The client is
  // made last because it belongs to this server's port: after a restart the earlier client is of
  // no use.
  void start()
  {
    // These tests send more reports from one address than a client may; the limit has its own.
    server = std::make_unique<collector_process>(
        std::vector<std::string>{"--listen", "127.0.0.1:0", "--db", db_url, "--reports-per-minute", "0"}, dir.path());
    ASSERT_GT(server->port(), 0) << server->finish(0).standard_error;
    http = server->client();
  }

  // The result is empty when no answer came at all, so callers check it before they read the
  // status. An HTTP error is an ordinary reply here.
  std::optional<http_reply> post(const std::string &body, const std::string &type = "text/plain")
  {
    return http->post("/api/reports", body, type);
  }

  // Insists on 201, so it serves only for reports not yet stored: a repeated one is answered 200
  // and would fail here. It uses EXPECT because ASSERT macros cannot leave a function that returns
  // a value. After a failure it returns 0, which is no report's id.
  std::int64_t post_report(const std::array<std::string, 5> &fields, const std::array<std::string, 6> &averages)
  {
    const auto res = post(report_text(fields, averages));
    EXPECT_TRUE(res && res->status == 201) << (res ? res->body : "no answer");
    return res && res->status == 201 ? json::parse(res->body).at("id").get<std::int64_t>() : 0;
  }

  // Without an answer the result is a null value, on which a caller's at() throws, so the test
  // still fails. A body that is not JSON makes parse() throw as well. The status and exact content
  // type are checked here for every caller.
  json get_json(const std::string &path, int expected_status = 200)
  {
    const auto res = http->get(path);
    EXPECT_TRUE(res) << path;
    if (!res)
      return {};
    EXPECT_EQ(res->status, expected_status) << path << ": " << res->body;
    EXPECT_EQ(res->header("Content-Type"), "application/json") << path;
    return json::parse(res->body);
  }

  // Members are destroyed in reverse order: the client first, then the server, and the directory
  // handed to that server last. Keep this order when adding members.
  scratch_directory dir;
  std::string db_url;
  std::unique_ptr<collector_process> server;
  std::unique_ptr<http_client> http;
};

TEST_F(collector_api, StoresAReportAndGivesItBack)
{
  const auto res = post(report_text(machine));
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 201) << res->body;
  EXPECT_EQ(json::parse(res->body), (json{{"id", 1}, {"url", "/reports/1"}}));
  EXPECT_EQ(res->header("Location"), "/reports/1");

  const json stored = get_json("/api/reports/1");
  EXPECT_EQ(stored.at("id"), 1);
  EXPECT_EQ(stored.at("processor"), "Ryzen 7 7700");
  EXPECT_EQ(stored.at("speed"), "3.8");
  EXPECT_EQ(stored.at("chipset"), "AMD X670");
  EXPECT_EQ(stored.at("memory_type"), "DDR5-6000 CL30");
  EXPECT_EQ(stored.at("os"), "Debian 12");
  // These are the default averages of report_text(). The library compares numbers by value, so
  // 3500 matches whether the answer writes it as 3500 or as 3500.0.
  EXPECT_EQ(stored.at("averages"), (json{4050.5, 3980.25, 2999.75, 3500, 4853.31, 2100.125}));
  EXPECT_TRUE(
      std::regex_match(stored.at("received_at").get<std::string>(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")))
      << stored.at("received_at");

  const auto page = http->get("/reports/1");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->header("Content-Type"), "text/html; charset=utf-8");
  // The texts are searched in the raw HTML, so one holding a character that HTML escapes would
  // have to be given here in its escaped form.
  for (const char *shown : {"Ryzen 7 7700", "DDR5-6000 CL30", "INTmark (writing)", "FLOATmem", "4050.5",
                            "Athlon64 3000+ 2Ghz, Via K8T800 DDR 400 (Morvath)", "(Pellinor)", "(Tandry)",
                            "51 %" /* trunc(4050 x 100 / 7889), as the graph window shows it */, "the only report"})
    EXPECT_NE(page->body.find(shown), std::string::npos) << shown;
  EXPECT_EQ(page->body.find("percentile rank"), std::string::npos) << "a lone report ranked among itself";
  // The upload form says where an installed application keeps the report.
  const auto overview = http->get("/");
  ASSERT_TRUE(overview);
  EXPECT_NE(overview->body.find("result.txt in ~/.local/share/korvanis/ when the application is installed"),
            std::string::npos);
}

TEST_F(collector_api, TurnsAwayWhatIsNotAReportAndStoresNothing)
{
  struct bad_case {
    const char *what;
    std::string body;
    std::string type;
    int status;
    std::string error; // start of the "error" text
  };
  std::vector<std::string> seventh = report_lines();
  seventh.insert(seventh.end(), {"Test : 7", "Average=1"});
  // Pads the report with line feeds to 65537 bytes, one over the limit. The same padding to
  // exactly 65536 bytes is accepted at the end of this test, so the size alone decides the
  // refusal.
  const std::string at_limit_plus_one =
      report_text(machine) + std::string(64 * 1024 + 1 - report_text(machine).size(), '\n');
  const bad_case cases[] = {
      {"an average that is not a number", joined([] {
         auto lines = report_lines();
         lines[13] = "Average=fast";
         return lines;
       }()),
       "text/plain", 400, "line 14: the average is not a number"},
      {"a seventh test", joined(seventh), "text/plain", 400, "line 25: nothing may follow test 6"},
      {"an empty body", "", "text/plain", 400, "line 1: missing"},
      {"a field of 300 characters", report_text({std::string(300, 'x'), "", "", "", ""}), "text/plain", 400,
       "line 1: the field is longer than 255 characters"},
      {"one byte over 64 KiB", at_limit_plus_one, "text/plain", 413, "a report holds at most 64 KiB"},
      {"far over the limit", std::string(300 * 1024, 'x'), "text/plain", 413, "Too large"},
      {"another kind of body", report_text(), "application/x-www-form-urlencoded", 415, "send the report as text/plain"},
      {"the five description lines empty", report_text(), "text/plain", 400,
       "lines 1 to 5 are empty: fill in Processor, Speed (Ghz), Chipset, Memory type and OS at the top of result.txt"},
  };
  for (const bad_case &c : cases) {
    SCOPED_TRACE(c.what);
    const auto res = post(c.body, c.type);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status) << res->body;
    // With false as the last argument parse() returns a discarded value instead of throwing, so a
    // body that is not JSON fails the next check and is printed.
    const json body = json::parse(res->body, nullptr, false);
    ASSERT_TRUE(body.is_object()) << res->body;
    // rfind() with position 0 can match only at the start and then returns 0, so this is a prefix
    // test; the rest of the message is free to change.
    EXPECT_EQ(body.value("error", "").rfind(c.error, 0), 0u) << res->body;
  }
  // A report exactly at the limit is taken; nothing before it was kept.
  const std::string at_limit = report_text(machine) + std::string(64 * 1024 - report_text(machine).size(), '\n');
  const auto res = post(at_limit);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 201) << res->body;
  // A count of 1 shows that no refused body was stored, and id 1 on the next line that none used
  // up a number.
  EXPECT_EQ(get_json("/api/stats").at("reports"), 1);
  EXPECT_EQ(get_json("/api/reports/1").at("id"), 1);
}

TEST_F(collector_api, TheSameReportAgainIsTheOneKeptAndCountedOnce)
{
  const std::int64_t id = post_report(machine, {"1", "2", "3", "4", "5", "6"});
  // The same report with CRLF line breaks, by the API and by the form.
  const auto again = post(joined(report_lines(machine, {"1", "2", "3", "4", "5", "6"}), "\r\n"));
  ASSERT_TRUE(again);
  // 200 instead of 201 tells the sender that the report was there already; the body still leads to
  // the first copy. Differing line breaks do not make it another report.
  EXPECT_EQ(again->status, 200) << again->body;
  EXPECT_EQ(json::parse(again->body), (json{{"id", id}, {"url", "/reports/" + std::to_string(id)}}));
  const auto form = http->post_form(
      "/reports", {{"report", report_text(machine, {"1", "2", "3", "4", "5", "6"}), "result.txt", "text/plain"}});
  ASSERT_TRUE(form);
  // The form answers 303 for a repeated report as it does for a new one, so only the id in
  // Location shows that it is the earlier one.
  EXPECT_EQ(form->status, 303);
  EXPECT_EQ(form->header("Location"), "/reports/" + std::to_string(id));
  EXPECT_EQ(get_json("/api/stats").at("reports"), 1);
  EXPECT_EQ(get_json("/api/stats").at("tests").at(0).at("count"), 1);
  // Another figure is another report.
  EXPECT_EQ(post_report(machine, {"1", "2", "3", "4", "5", "7"}), id + 1);
}

TEST_F(collector_api, AnswersOnlyItsOwnPathsWith404ForTheRest)
{
  // Stores report 1, so that the 404 for report 2 comes from the missing number and the 200 for
  // /reports/1 has something to show.
  post_report(machine, {"1", "2", "3", "4", "5", "6"});
  struct path_case {
    const char *path;
    int status;
    const char *type;
  };
  // Ids that are zero, negative, too long for 64 bits or followed by a letter are plain 404s, and
  // "1x" must not be read as 1. The kind of error body follows the path: JSON under /api/, an HTML
  // page elsewhere.
  const path_case cases[] = {
      {"/api/reports/2", 404, "application/json"},
      {"/api/reports/0", 404, "application/json"},
      {"/api/reports/99999999999999999999999", 404, "application/json"},
      {"/api/reports/-1", 404, "application/json"},
      {"/api/reports/1x", 404, "application/json"},
      {"/api/other", 404, "application/json"},
      {"/reports/2", 404, "text/html; charset=utf-8"},
      {"/assets/../../etc/passwd", 404, "text/html; charset=utf-8"},
      {"/results.sqlite", 404, "text/html; charset=utf-8"},
      {"/assets/", 404, "text/html; charset=utf-8"},
      {"/", 200, "text/html; charset=utf-8"},
      {"/reports/1", 200, "text/html; charset=utf-8"},
      {"/assets/collector.css", 404, "text/html; charset=utf-8"}, // its path names its content
  };
  for (const path_case &c : cases) {
    SCOPED_TRACE(c.path);
    const auto res = http->get(c.path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    EXPECT_EQ(res->header("Content-Type"), c.type);
    EXPECT_NE(res->header("Content-Security-Policy").find("default-src 'none'"), std::string::npos);
    EXPECT_EQ(res->header("X-Content-Type-Options"), "nosniff");
  }
  // Any error status will do here; what matters is the next read, which shows that the report is
  // still there.
  const auto wrong_method = http->request("DELETE", "/api/reports/1");
  ASSERT_TRUE(wrong_method);
  EXPECT_GE(wrong_method->status, 400);
  EXPECT_EQ(get_json("/api/reports/1").at("id"), 1);
}

// Pages and reads of the API may be kept briefly, by their content's ETag; the assets for good
// under a path of their content; what stores, fails or watches the server never.
TEST_F(collector_api, EachAnswerSaysHowLongItMayBeKept)
{
  post_report(machine, {"1", "2", "3", "4", "5", "6"});
  // Stores run 1 with the processor name "Model X", which the /runs/1, /compare?runs=1 and
  // /cpus/Model%20X routes below need in order to answer 200.
  ASSERT_EQ(http->post("/api/runs", run_suite_document("Model X").dump(), "application/json")->status, 201);
  // The two match results below hold iterators into this string, so it has to stay alive and
  // unchanged as long as stylesheet[1] and script[1] are used.
  const std::string overview = http->get("/")->body;
  std::smatch stylesheet, script;
  ASSERT_TRUE(std::regex_search(overview, stylesheet, std::regex("href=\"(/assets/collector\\.[0-9a-f]{16}\\.css)\"")));
  ASSERT_TRUE(std::regex_search(overview, script, std::regex("src=\"(/assets/upload\\.[0-9a-f]{16}\\.js)\"")));

  // Pages may stay in shared caches for 10 seconds. The assets get 365 x 86400 = 31536000 seconds,
  // which works because new content gets a new path.
  const std::string page = "public, s-maxage=10", asset = "public, max-age=31536000, immutable", never = "no-store";
  struct route_case {
    std::string method, path;
    int status;
    std::string caching;
  };
  const route_case cases[] = {
      {"GET", "/", 200, page},
      {"GET", "/reports/1", 200, page},
      {"HEAD", "/reports/1", 200, page},
      {"GET", "/api/reports/1", 200, page},
      {"GET", "/api/stats", 200, page},
      {"GET", "/runs/1", 200, page},
      {"GET", "/api/runs/1", 200, page},
      {"GET", "/api/runs", 200, page},
      {"GET", "/api/runs?format=csv", 200, page},
      {"GET", "/compare?runs=1", 200, page},
      {"GET", "/cpus", 200, page},
      {"GET", "/cpus/Model%20X", 200, page},
      {"GET", "/runs?cpu=model", 200, page},
      {"GET", stylesheet[1], 200, asset},
      {"GET", script[1], 200, asset},
      {"GET", "/reports/2", 404, never},
      {"GET", "/api/runs/2", 404, never},
      {"GET", "/runs?page=0", 400, never},
      {"GET", "/assets/collector.css", 404, never},
      {"DELETE", "/reports/1", 405, never},
      {"POST", "/api/reports", 415, never},
      {"GET", "/metrics", 200, never},
      {"GET", "/healthz", 200, never},
  };
  for (const route_case &c : cases) {
    SCOPED_TRACE(c.method + " " + c.path);
    const auto res = http->request(c.method, c.path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    EXPECT_EQ(res->header("Cache-Control"), c.caching);
    // A strong validator wherever an answer may be kept, and only there.
    EXPECT_EQ(std::regex_match(res->header("ETag"), std::regex("\"[0-9a-f]{32}\"")), c.caching != never);
  }
  // The first average differs from the report stored at the start, so this is a new report and
  // gets 201. It covers a successful store, which the table leaves out: its only POST is refused.
  const auto stored = post(report_text(machine, {"2", "2", "3", "4", "5", "6"}));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->status, 201);
  EXPECT_EQ(stored->header("Cache-Control"), never);
  // HEAD must give the validator GET would give. Both are asked after the last store, since a
  // report's page also shows its rank among the others and may change with them.
  EXPECT_EQ(http->request("HEAD", "/reports/1")->header("ETag"), http->get("/reports/1")->header("ETag"));
  EXPECT_EQ(http->get(stylesheet[1])->header("Content-Type"), "text/css; charset=utf-8");
  EXPECT_EQ(http->get(script[1])->header("Content-Type"), "text/javascript; charset=utf-8");
}

// A GET naming the ETag it has is answered 304, without the content, whether the answer is made
// whole or written as it is read.
TEST_F(collector_api, AnUnchangedAnswerIsNotSentAgain)
{
  post_report(machine, {"1", "2", "3", "4", "5", "6"});
  ASSERT_EQ(http->post("/api/runs", run_suite_document().dump(), "application/json")->status, 201);
  for (const std::string path : {"/reports/1", "/api/runs", "/api/runs?format=csv"}) {
    SCOPED_TRACE(path);
    const auto first = http->get(path);
    ASSERT_TRUE(first);
    const std::string etag = first->header("ETag");
    ASSERT_FALSE(etag.empty());
    struct condition_case {
      std::string if_none_match;
      int status;
    };
    // A tag matches inside a list and in its weak W/ form, and "*" matches whatever is there. The
    // last case drops the final hex digit and puts the closing quote back, leaving 31 of 32
    // digits: a tag that is only a prefix must not match.
    const condition_case cases[] = {
        {etag, 304},
        {"\"other\", W/" + etag, 304},
        {"*", 304},
        {"\"other\"", 200},
        {etag.substr(0, etag.size() - 2) + "\"", 200},
    };
    for (const condition_case &c : cases) {
      SCOPED_TRACE(c.if_none_match);
      const auto res = http->request("GET", path, "", {{"If-None-Match", c.if_none_match}});
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, c.status);
      // A 304 repeats the tag and the caching rule of the full answer, so a cache can go on using
      // its copy under the same terms.
      EXPECT_EQ(res->header("ETag"), etag);
      EXPECT_EQ(res->header("Cache-Control"), "public, s-maxage=10");
      EXPECT_EQ(res->body.empty(), c.status == 304);
      if (c.status == 304) {
        EXPECT_EQ(res->header("Content-Length"), ""); // not the length of the content it stands for
      }
    }
  }
}

TEST_F(collector_api, StatisticsFollowTheReportsWithTheCataloguesNames)
{
  const json empty = get_json("/api/stats");
  EXPECT_EQ(empty.at("reports"), 0);
  EXPECT_EQ(empty.at("tests").at(0).at("count"), 0);
  // With no reports there is no median, and the answer says null instead of a 0 that could be
  // taken for a result.
  EXPECT_TRUE(empty.at("tests").at(0).at("median").is_null());

  // Test 1 gets 10, 20, ..., 100; test 6 the same figures negated.
  for (int i = 1; i <= 10; ++i) {
    // The figure also goes into the processor field and into tests 1 and 6, so the ten reports are
    // all different and none is taken for a repeat.
    const std::string v = std::to_string(i * 10);
    post_report({"machine " + v, "", "", "", ""}, {v, "7", "7", "7", "7", "-" + v});
  }
  const json stats = get_json("/api/stats");
  EXPECT_EQ(stats.at("reports"), 10);
  const char *names[] = {"INTmark (writing)",   "INTmark (reading)",   "INTmem",
                         "FLOATmark (writing)", "FLOATmark (reading)", "FLOATmem"};
  ASSERT_EQ(stats.at("tests").size(), 6u);
  for (int t = 0; t < 6; ++t) {
    EXPECT_EQ(stats.at("tests").at(t).at("test"), t + 1);
    EXPECT_EQ(stats.at("tests").at(t).at("name"), names[t]);
    EXPECT_EQ(stats.at("tests").at(t).at("count"), 10);
  }
  // The median of ten figures is the mean of the 5th and 6th: (50 + 60) / 2 = 55. The 90th
  // percentile is the 9th figure in ascending order, 90, with no interpolation. For test 6 the
  // order runs from -100 to -10, so its 9th figure is -20.
  EXPECT_EQ(stats.at("tests").at(0),
            (json{{"test", 1}, {"name", names[0]}, {"count", 10}, {"min", 10}, {"median", 55}, {"p90", 90}, {"max", 100}}));
  EXPECT_EQ(stats.at("tests").at(5).at("median"), -55);
  EXPECT_EQ(stats.at("tests").at(5).at("p90"), -20); // the 9th of 10: nearest rank
  EXPECT_EQ(stats.at("tests").at(2).at("median"), 7);

  // Report 8 (80 in test 1): 7 reports below it, itself counted as half.
  const auto page = http->get("/reports/8");
  ASSERT_TRUE(page);
  // (7 + 0.5) / 10 gives 75. The same report has -80 in test 6, where only -100 and -90 lie below,
  // giving 25, so that test cannot supply the text searched for.
  EXPECT_NE(page->body.find("percentile rank <b class=\"rank\">75</b> of 10 reports"), std::string::npos);
}

TEST_F(collector_api, PagesShowReportTextAsText)
{
  // Each field holds markup for a different place: an element, the end of a double-quoted
  // attribute, text that already looks escaped, a single-quoted attribute and the page title.
  const std::array<std::string, 5> hostile{"<script>alert(1)</script>", "\"><img src=x onerror=alert(2)>",
                                           "&amp; <b>bold</b>", "' onmouseover='alert(3)", "</title><svg onload=alert(4)>"};
  // post_report() expects 201, so such text is accepted as it stands; the escaping belongs to the
  // pages that show it.
  const std::int64_t id = post_report(hostile, {"1", "2", "3", "4", "5", "6"});
  for (const std::string &path : {"/reports/" + std::to_string(id), std::string("/")}) {
    SCOPED_TRACE(path);
    const auto res = http->get(path);
    ASSERT_TRUE(res);
    // These fragments are long enough not to occur in the page's own markup: the overview has a
    // script element of its own, so "<script" alone would match that one.
    for (const char *raw : {"<script>alert", "<img", "<b>bold", "' onmouseover", "<svg onload"})
      EXPECT_EQ(res->body.find(raw), std::string::npos) << raw;
    // Text that looks escaped is escaped once more, "&amp;" becoming "&amp;amp;", so the reader
    // sees exactly what was sent. The fifth field is checked only by the absence of its raw form.
    for (const char *escaped : {"&lt;script&gt;alert(1)&lt;/script&gt;", "&quot;&gt;&lt;img src=x onerror=alert(2)&gt;",
                                "&amp;amp; &lt;b&gt;bold&lt;/b&gt;", "&#39; onmouseover=&#39;alert(3)"})
      EXPECT_NE(res->body.find(escaped), std::string::npos) << escaped;
  }
}

TEST_F(collector_api, UploadFormStoresTheFileAndLeadsToItsPage)
{
  const auto res = http->post_form("/reports", {{"report", report_text(machine), "result.txt", "text/plain"}});
  ASSERT_TRUE(res);
  // 303 makes the browser fetch the report's page with GET, so reloading that page does not send
  // the file again.
  EXPECT_EQ(res->status, 303);
  EXPECT_EQ(res->header("Location"), "/reports/1");

  const auto refused = http->post_form("/reports", {{"report", "hello", "result.txt", "text/plain"}});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 400);
  // The form answers with an HTML page, so the quotation marks of the message arrive as &quot;,
  // unlike in the API's JSON.
  EXPECT_NE(refused->body.find("line 1: expected &quot;Processor&quot; and a colon"), std::string::npos) << refused->body;
  EXPECT_EQ(get_json("/api/stats").at("reports"), 1);
}

TEST_F(collector_api, KeepsEveryReportSentAtTheSameTime)
{
  constexpr int clients = 8, each = 25;
  // Sized before the threads start: each thread appends only to its own inner list and the outer
  // vector never moves, so no lock is needed. The lists are read after all threads have been
  // joined.
  std::vector<std::vector<std::int64_t>> ids(clients);
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c)
    threads.emplace_back([&, c] {
      // A client for each thread, so that the requests really run side by side on separate
      // connections.
      http_client client("127.0.0.1", server->port());
      for (int i = 0; i < each; ++i) {
        // The pair of c and i makes every report different; equal ones would be merged into one. A
        // failed post leaves no id and shows up as a smaller total below.
        const auto res =
            client.post("/api/reports", report_text({std::to_string(c), std::to_string(i), "", "", ""}), "text/plain");
        if (res && res->status == 201)
          ids[c].push_back(json::parse(res->body).at("id").get<std::int64_t>());
      }
    });
  for (std::thread &t : threads)
    t.join();
  std::set<std::int64_t> distinct;
  for (const auto &list : ids)
    distinct.insert(list.begin(), list.end());
  // 8 x 25 = 200 distinct ids: fewer would mean a lost answer or an id given out twice.
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(clients * each));
  EXPECT_EQ(get_json("/api/stats").at("reports"), clients * each);
  // Each id holds what its sender sent.
  for (int c = 0; c < clients; ++c)
    for (std::size_t i = 0; i < ids[c].size(); i += 12) {
      // Samples entries 0, 12 and 24 of each list. The position equals the number sent only
      // because each thread stores its ids in sending order and none is missing.
      const json r = get_json("/api/reports/" + std::to_string(ids[c][i]));
      EXPECT_EQ(r.at("processor"), std::to_string(c));
      EXPECT_EQ(r.at("speed"), std::to_string(i));
    }
}

TEST_F(collector_api, ARestartLosesNothing)
{
  for (int i = 1; i <= 3; ++i)
    post_report({"machine " + std::to_string(i), "", "", "", ""}, {"1", "2", "3", "4", "5", std::to_string(i)});
  // The client is tied to the port of the server about to end; start() makes a new one for the
  // next server.
  http.reset();
  const exit_result ended = server->finish(SIGTERM);
  EXPECT_EQ(ended.status, 0) << ended.standard_error;
  start();
  EXPECT_EQ(get_json("/api/stats").at("reports"), 3);
  EXPECT_EQ(get_json("/api/reports/2").at("processor"), "machine 2");
  // Numbering goes on after the three stored reports instead of starting again at 1.
  EXPECT_EQ(post_report(machine, {"1", "2", "3", "4", "5", "6"}), 4);
}

TEST_F(collector_api, SigtermAnswersTheRequestInFlightThenExitsZero)
{
  const std::string body = report_text(machine);
  const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(server->port()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(sock, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  // Written by hand on a raw socket because the request must stop halfway: Content-Length
  // announces the whole body, but only its first 100 bytes are sent, so the server has to wait for
  // the rest.
  const std::string head = "POST /api/reports HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\n"
                           "Content-Length: " +
                           std::to_string(body.size()) + "\r\n\r\n";
  const std::string first = head + body.substr(0, 100);
  ASSERT_EQ(::send(sock, first.data(), first.size(), 0), static_cast<ssize_t>(first.size()));
  // Taken by the server (this connection and the one asking), then no longer listening.
  ASSERT_TRUE(eventually([&] {
    // The line feeds around the text make it match a whole line, so 20 would not pass for 2. The
    // count is exact: one more open connection would keep this wait from ending.
    const auto metrics = http_client("127.0.0.1", server->port()).get("/metrics");
    return metrics && metrics->body.find("\ncollector_open_connections 2\n") != std::string::npos;
  }));
  ::kill(server->pid(), SIGTERM);
  // Waits until new connections are refused, which shows that the signal has taken effect. Sent
  // earlier, the rest of the body could complete the request before the shutdown began, and the
  // test would prove nothing.
  ASSERT_TRUE(eventually([&] {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    const bool refused = ::connect(probe, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0;
    ::close(probe);
    return refused;
  }));
  const std::string rest = body.substr(100);
  ASSERT_EQ(::send(sock, rest.data(), rest.size(), 0), static_cast<ssize_t>(rest.size()));
  std::string answer;
  char buffer[4096];
  ssize_t n;
  // Reads until the server closes the connection, so the closing after the answer is part of what
  // is tested.
  while ((n = ::recv(sock, buffer, sizeof buffer, 0)) > 0)
    answer.append(buffer, static_cast<std::size_t>(n));
  ::close(sock);
  EXPECT_EQ(answer.rfind("HTTP/1.1 201", 0), 0u) << answer;
  http.reset();
  const exit_result ended = server->finish(0);
  EXPECT_EQ(ended.status, 0) << ended.standard_error;
  // A second server on the same database shows that the report was really stored and not only
  // answered with 201.
  start();
  EXPECT_EQ(get_json("/api/reports/1").at("processor"), "Ryzen 7 7700");
}

TEST_F(collector_api, TwoCollectorsShareOneDatabase)
{
  // Given the same db_url but a port of its own, so the two processes share nothing but the
  // database and the directory.
  collector_process second({"--listen", "127.0.0.1:0", "--db", db_url}, dir.path());
  ASSERT_GT(second.port(), 0) << second.finish(0).standard_error;
  auto other = second.client();
  std::vector<std::thread> threads;
  // The word "first" or "second" keeps the reports of the two threads apart. Replies are not
  // looked at; a failed post shows as a total below 2 x 20 = 40.
  for (http_client *client : {http.get(), other.get()})
    threads.emplace_back([client, first = client == http.get()] {
      for (int i = 0; i < 20; ++i)
        client->post("/api/reports", report_text({first ? "first" : "second", std::to_string(i), "", "", ""}), "text/plain");
    });
  for (std::thread &t : threads)
    t.join();
  EXPECT_EQ(get_json("/api/stats").at("reports"), 40);
  const auto res = other->get("/api/stats");
  ASSERT_TRUE(res);
  EXPECT_EQ(json::parse(res->body).at("reports"), 40);
}

TEST_F(collector_api, GoesOnAfterTheDatabaseServerRestarts)
{
  // The variable holds the shell command that restarts the database server; without it the test is
  // skipped.
  const char *restart = std::getenv("COLLECTOR_TEST_POSTGRESQL_RESTART");
  if (restart == nullptr)
    GTEST_SKIP() << "a database server is restarted only on PostgreSQL";
  post_report(machine, {"1", "2", "3", "4", "5", "6"});
  EXPECT_EQ(get_json("/api/stats").at("reports"), 1);
  ASSERT_EQ(std::system(restart), 0);
  // A request that meets a lost connection fails with 503 and stores nothing; the next one
  // opens the connection again.
  int stored = 0, refused = 0;
  // Only a stored report advances the number in the text, so a refused one is sent again
  // unchanged. Had the refused attempt been stored after all, the repeat would get 200 and fail
  // the check for 503. The limit of 40 refusals ends the loop if the database never comes back.
  while (stored < 10 && refused < 40) {
    const auto res = post(report_text({"after the restart", std::to_string(stored), "", "", ""}));
    ASSERT_TRUE(res);
    if (res->status == 201)
      ++stored;
    else
      EXPECT_EQ(res->status, 503) << res->body, ++refused;
  }
  EXPECT_EQ(stored, 10);
  json stats;
  // Reading can meet a lost connection too, so it is tried up to 40 times. The total expected is
  // the one report from before the restart plus the ten after it.
  for (int attempt = 0; attempt < 40; ++attempt) {
    const auto res = http->get("/api/stats");
    ASSERT_TRUE(res);
    if (res->status == 200) {
      stats = json::parse(res->body);
      break;
    }
  }
  EXPECT_EQ(stats.value("reports", 0), 11);
}

// Only where the database fails: one line on standard error and exit status 1.
TEST(collector_start, ADatabaseThatCannotBeUsedIsOneLineAndExitOne)
{
  scratch_directory dir;
  // In turn: a file in a directory that does not exist, a server that cannot be reached, an
  // unknown scheme, a missing path, and a read replica combined with SQLite.
  const std::vector<std::string> cases[] = {
      {"--db", "sqlite:" + (dir.path() / "missing" / "results.sqlite").string()},
      {"--db", "postgresql://nobody@127.0.0.1:1/nothing"},
      {"--db", "mysql://somewhere/else"},
      {"--db", "sqlite:"},
      // Replicas are PostgreSQL's streaming standbys.
      {"--db", "sqlite:" + (dir.path() / "results.sqlite").string(), "--read-db", "postgresql://a@127.0.0.1:1/b"},
  };
  for (const std::vector<std::string> &database : cases) {
    SCOPED_TRACE(database.at(1));
    std::vector<std::string> arguments{"--listen", "127.0.0.1:0"};
    arguments.insert(arguments.end(), database.begin(), database.end());
    collector_process server(arguments, dir.path());
    // Port 0 means that the process ended without ever listening.
    EXPECT_EQ(server.port(), 0);
    const exit_result ended = server.finish(0);
    EXPECT_EQ(ended.status, 1);
    EXPECT_EQ(ended.standard_error.rfind("korvanis-collector: cannot use the database: ", 0), 0u) << ended.standard_error;
    EXPECT_EQ(std::count(ended.standard_error.begin(), ended.standard_error.end(), '\n'), 1) << ended.standard_error;
  }
}

// A mistyped path makes a new, empty database: the error log says so, the path escaped.
TEST(collector_start, ANewSQLiteDatabaseIsNamedOnTheErrorLog)
{
  scratch_directory dir;
  // The name holds an escape character that starts a terminal's clear-screen sequence. Only that
  // byte has to appear as %1B in the message; the "[2J" after it is ordinary text and stays.
  const std::string url = "sqlite:" + (dir.path() / "typo\x1b[2J.sqlite").string();
  const std::string said =
      "korvanis-collector: made a new, empty database: sqlite:" + (dir.path() / "typo%1B[2J.sqlite").string() +
      " named no file\n";
  // The order matters: the first run makes the file and says so in one line, the second finds it
  // there and must write nothing at all.
  for (const bool made : {true, false}) {
    collector_process server({"--listen", "127.0.0.1:0", "--db", url}, dir.path());
    ASSERT_GT(server.port(), 0) << server.finish(0).standard_error;
    const exit_result ended = server.finish(SIGTERM);
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ended.standard_error.find(said) != std::string::npos, made) << ended.standard_error;
    EXPECT_EQ(std::count(ended.standard_error.begin(), ended.standard_error.end(), '\n'), made ? 1 : 0);
  }
}

TEST(collector_start, BadOptionsAreRefused)
{
  scratch_directory dir;
  // In turn: an address without a port, a port above 65535, an option without its value, and an
  // option that is not accepted.
  for (const std::vector<std::string> &arguments : std::vector<std::vector<std::string>>{
           {"--listen", "127.0.0.1"}, {"--listen", "127.0.0.1:99999"}, {"--listen"}, {"--port", "1"}}) {
    collector_process server(arguments, dir.path());
    const exit_result ended = server.finish(0);
    EXPECT_EQ(ended.status, 1) << arguments.front();
    EXPECT_NE(ended.standard_error.find("usage: korvanis-collector"), std::string::npos);
  }
  // Refused options must leave no database file behind.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "results.sqlite"));
}

} // namespace
