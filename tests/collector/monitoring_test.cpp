// What an operator watches and what keeps one client from flooding the collector, through the
// real server on loopback: the limit per client and the proxies believed, the access log and its
// reopening, the metrics and who may read them, health, error lines, and the stop signal.
#include "collector_process.h"
#include "raw_connection.h"
#include "report_text.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

namespace {

using namespace collector_test;

// A file that cannot be opened gives "", so a test can poll for one that does not exist yet.
std::string file_text(const std::filesystem::path &path)
{
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Counts line ends, so a last line still being written is not counted.
std::size_t lines_in(const std::string &text)
{
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The text is the whole answer, head and body. The status stays 0 when that does not start as
// HTTP/1.1, so a dropped connection fails a status check.
struct raw_answer {
  int status = 0;
  std::string retry_after, text;
};

// One request from `source`, as a proxy or a client there would send it.
raw_answer request_from(int port, const char *source, const std::string &method, const std::string &path,
                        const std::string &forwarded_for = "", const std::string &body = "")
{
  raw_connection connection(port, source);
  // Asking for the close lets the answer be read to the end of the connection, with no need to
  // work out its length.
  std::string request = method + " " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n";
  if (!forwarded_for.empty())
    request += "X-Forwarded-For: " + forwarded_for + "\r\n";
  if (method == "POST")
    request += "Content-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  connection.send(request + "\r\n" + body);
  raw_answer answer;
  answer.text = connection.read_all();
  // "HTTP/1.1 " is 9 characters, so atoi starts at the status code and stops at the space after
  // it.
  if (answer.text.rfind("HTTP/1.1 ", 0) == 0)
    answer.status = std::atoi(answer.text.c_str() + 9);
  const std::size_t retry = answer.text.find("\r\nRetry-After: ");
  // The name with its leading line break and ": " is 15 characters; the value runs from there to
  // the next line break. "Retry-After: 30" gives "30", and without the header the field stays
  // empty.
  if (retry != std::string::npos)
    answer.retry_after = answer.text.substr(retry + 15, answer.text.find("\r\n", retry + 15) - retry - 15);
  return answer;
}

// One server takes all the steps in order, and each client's budget of two reports a minute
// carries over from row to row. A row moved, added or dropped therefore changes what later rows
// must expect.
TEST(collector_monitoring, ReportsFromOneClientAreLimitedAndOnlyTrustedProxiesNameTheirClients)
{
  scratch_directory dir;
  collector_process server({"--listen", "127.0.0.1:0", "--db", fresh_database_url(dir), "--reports-per-minute", "2",
                            "--trusted-proxy", "127.0.0.2"},
                           dir.path());
  ASSERT_GT(server.port(), 0) << server.finish(0).standard_error;
  struct step {
    const char *from, *forwarded_for;
    int status;
  };
  const step steps[] = {
      {"127.0.0.1", "", 201},
      {"127.0.0.1", "", 201},
      {"127.0.0.1", "", 429},
      {"127.0.0.1", "198.51.100.7", 429}, // a stranger's X-Forwarded-For is not believed
      {"127.0.0.2", "198.51.100.7", 201}, // the proxy's is: another client
      {"127.0.0.2", "198.51.100.7", 201},
      {"127.0.0.2", "198.51.100.7", 429},
      {"127.0.0.2", "203.0.113.9, 198.51.100.7", 429}, // what the client itself put first counts for nothing
      {"127.0.0.2", "198.51.100.8", 201},
      {"127.0.0.2", "", 201}, // the proxy's own
      // Not a plain address: refused, never taken for the proxy itself, whose budget all such shared.
      {"127.0.0.2", "198.51.100.9:4711", 400},
      {"127.0.0.2", "[2001:db8::1]", 400},
      {"127.0.0.2", "198.51.100.9, unknown", 400},
      // IPv6 counts by its /64, an IPv4-mapped address as IPv4.
      {"127.0.0.2", "2001:db8:1:2::1", 201},
      {"127.0.0.2", "2001:db8:1:2::2", 201},
      {"127.0.0.2", "2001:db8:1:2:ffff:ffff:ffff:3", 429},
      {"127.0.0.2", "2001:db8:1:3::1", 201},
      {"127.0.0.2", "::ffff:198.51.100.8", 201},
      {"127.0.0.2", "198.51.100.8", 429},
  };
  int stored = 0;
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const step &s = steps[i];
    SCOPED_TRACE("step " + std::to_string(i + 1));
    // The step's number in the machine name makes each report differ from the others.
    const std::string report = report_text({"machine " + std::to_string(i), "3.8", "", "", ""});
    const raw_answer answer = request_from(server.port(), s.from, "POST", "/api/reports", s.forwarded_for, report);
    EXPECT_EQ(answer.status, s.status) << answer.text;
    // Counts what the server said it stored rather than what the table expects, so the check
    // against the statistics below compares two statements of the server. With all steps as listed
    // it ends at 10.
    stored += answer.status == 201;
    if (s.status == 429) {
      // Two a minute is one every 30 s, the longest wait accepted here. A missing header reads as
      // 0 and fails the lower bound.
      const int wait = std::atoi(answer.retry_after.c_str());
      EXPECT_TRUE(wait >= 1 && wait <= 30) << answer.retry_after;
      EXPECT_NE(answer.text.find("\"error\""), std::string::npos) << answer.text;
    }
  }
  // Reading is not limited, and nothing refused was stored.
  const raw_answer stats = request_from(server.port(), "127.0.0.1", "GET", "/api/stats");
  EXPECT_EQ(stats.status, 200);
  // The comma ends the number: without it, 10 would also be found in 100.
  EXPECT_NE(stats.text.find("\"reports\":" + std::to_string(stored) + ","), std::string::npos) << stats.text;
  // The access log names the client the proxy named.
  EXPECT_TRUE(eventually([&] {
    return server.standard_output().find(" 198.51.100.7 POST /api/reports 201 ") != std::string::npos;
  })) << server.standard_output();
}

TEST(collector_monitoring, MetricsCountTheRequestsAndShowOnlyToTheAllowedAddresses)
{
  scratch_directory dir;
  collector_process server({"--listen", "127.0.0.1:0", "--db", fresh_database_url(dir)}, dir.path());
  ASSERT_GT(server.port(), 0) << server.finish(0).standard_error;
  auto http = server.client();
  // Asked before any report exists, the page is a 404; once the first report is stored, the same
  // path answers 200. That gives one route two statuses to count, while the unknown path further
  // down is counted under "other".
  EXPECT_EQ(http->get("/reports/1")->status, 404);
  EXPECT_EQ(http->post("/api/reports", report_text({"Ryzen 7 7700", "3.8", "", "", ""}), "text/plain")->status, 201);
  EXPECT_EQ(http->get("/reports/1")->status, 200);
  EXPECT_EQ(http->get("/reports/1")->status, 200);
  EXPECT_EQ(http->get("/nowhere/at/all")->status, 404);
  // An answer is counted once written, which may be just after its client has read it.
  const char *const counted[] = {"collector_requests_total{route=\"/reports/{}\",status=\"404\"} 1\n",
                                 "collector_requests_total{route=\"/reports/{}\",status=\"200\"} 2\n",
                                 "collector_requests_total{route=\"/api/reports\",status=\"201\"} 1\n",
                                 "collector_requests_total{route=\"other\",status=\"404\"} 1\n",
                                 "collector_reports_stored_total 1\n",
                                 "collector_database_errors_total{kind=\"locked\"} 0\n"};
  // The latency histogram holds every answer counted by route, these looks at /metrics included.
  const auto latencies_hold_every_answer = [](const std::string &body) {
    // Adds up the request counter over all its routes and statuses, then looks for that sum in
    // both the +Inf bucket and the count. After the five requests above that is 5, and an earlier
    // look at /metrics that has been counted makes it 6. The line break at the end keeps 5 from
    // matching 50, and the minimum of 5 keeps an empty page from passing.
    long answers = 0;
    const std::regex by_route("collector_requests_total\\{[^\n]*\\} ([0-9]+)\n");
    for (auto m = std::sregex_iterator(body.begin(), body.end(), by_route); m != std::sregex_iterator(); ++m)
      answers += std::stol((*m)[1]);
    const std::string count = std::to_string(answers) + "\n";
    return answers >= 5 && body.find("\ncollector_request_duration_seconds_bucket{le=\"+Inf\"} " + count) != std::string::npos &&
           body.find("\ncollector_request_duration_seconds_count " + count) != std::string::npos;
  };
  std::optional<http_reply> metrics;
  // The outcome is not checked here: the last reply stays in metrics, and the expectations below
  // say which line was missing.
  eventually([&] {
    metrics = http_client("127.0.0.1", server.port()).get("/metrics");
    return metrics && latencies_hold_every_answer(metrics->body) &&
           std::all_of(std::begin(counted), std::end(counted),
                       [&](const char *line) { return metrics->body.find(line) != std::string::npos; });
  });
  ASSERT_TRUE(metrics);
  EXPECT_EQ(metrics->status, 200);
  EXPECT_EQ(metrics->header("Content-Type").rfind("text/plain; version=0.0.4", 0), 0u);
  for (const char *line : counted)
    EXPECT_NE(metrics->body.find(line), std::string::npos) << line << metrics->body;
  EXPECT_TRUE(latencies_hold_every_answer(metrics->body)) << metrics->body;
  // This one at least; the one before may still be closing.
  EXPECT_TRUE(std::regex_search(metrics->body, std::regex("\ncollector_open_connections [12]\n"))) << metrics->body;

  struct access_case {
    std::vector<std::string> options;
    const char *forwarded_for;
    int status;
  };
  // The first part of the test read the metrics from loopback with no option, yet the first case
  // is refused there: naming addresses replaces the default. The second case shows that the option
  // can be repeated, each use adding to the list.
  const access_case cases[] = {
      {{"--metrics-from", "10.0.0.0/8"}, "", 403},
      {{"--metrics-from", "10.0.0.0/8", "--metrics-from", "127.0.0.1"}, "", 200},
      // Through a proxy on loopback, the client is the one it names.
      {{"--trusted-proxy", "127.0.0.1"}, "198.51.100.7", 403},
      {{"--trusted-proxy", "127.0.0.1", "--metrics-from", "198.51.100.0/24"}, "198.51.100.7", 200},
  };
  for (const access_case &c : cases) {
    SCOPED_TRACE(c.options.back());
    // The options are read from the command line, so each case needs a server of its own.
    std::vector<std::string> arguments{"--listen", "127.0.0.1:0", "--db", fresh_database_url(dir)};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    collector_process other(arguments, dir.path());
    ASSERT_GT(other.port(), 0) << other.finish(0).standard_error;
    EXPECT_EQ(request_from(other.port(), "127.0.0.1", "GET", "/metrics", c.forwarded_for).status, c.status);
  }
}

TEST(collector_monitoring, EachRequestIsOneLineOfTheAccessLogWhichSighupOpensAgain)
{
  scratch_directory dir;
  const std::filesystem::path log = dir.path() / "access.log", rotated = dir.path() / "access.log.1";
  collector_process server({"--listen", "127.0.0.1:0", "--db", fresh_database_url(dir), "--access-log", log.string()},
                           dir.path());
  ASSERT_GT(server.port(), 0) << server.finish(0).standard_error;
  auto http = server.client();
  EXPECT_EQ(http->get("/api/stats")->status, 200);
  EXPECT_EQ(http->get("/nowhere?q=a%20b")->status, 404);
  ASSERT_TRUE(eventually([&] { return lines_in(file_text(log)) == 2; })) << file_text(log);
  const std::string written = file_text(log);
  // Time in UTC with milliseconds, client, method, target, status, then two numbers of which the
  // first is not zero. Only the target and the status are captured, as parts[1] and parts[2].
  const std::regex line(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z 127\.0\.0\.1 GET (\S+) (\d{3}) [1-9]\d* \d+)");
  std::smatch parts;
  // Kept in a named string, as is the second line, because parts holds iterators into the text it
  // matched.
  const std::string first = written.substr(0, written.find('\n'));
  ASSERT_TRUE(std::regex_match(first, parts, line)) << first;
  EXPECT_EQ(parts[1], "/api/stats");
  EXPECT_EQ(parts[2], "200");
  // Skips the first line with its line break and leaves out the final one. If the first line has
  // 60 characters and the file 125, this takes 63 characters from position 61, and the last line
  // break is at 124.
  const std::string second = written.substr(first.size() + 1, written.size() - first.size() - 2);
  ASSERT_TRUE(std::regex_match(second, parts, line)) << second;
  EXPECT_EQ(parts[1], "/nowhere?q=a%20b");
  EXPECT_EQ(parts[2], "404");
  EXPECT_EQ(server.standard_output(), "") << "the access log went to its file only";

  // Rotated away, then opened again on SIGHUP: the next lines go to a new file of that name.
  std::filesystem::rename(log, rotated);
  ::kill(server.pid(), SIGHUP);
  // A rename does not redirect a file already open, so until the signal is handled, lines still go
  // to the rotated file. The new file's appearance shows that it was, and only then is the next
  // request sent.
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(log); }));
  EXPECT_EQ(http->get("/api/stats")->status, 200);
  EXPECT_TRUE(eventually([&] { return lines_in(file_text(log)) == 1; })) << file_text(log);
  // Still the two lines from before: the third request left no trace in the old file.
  EXPECT_EQ(lines_in(file_text(rotated)), 2u);
  // Drops the client and its kept connection before the server is told to stop.
  http.reset();
  EXPECT_EQ(server.finish(SIGTERM).status, 0);
}

TEST(collector_monitoring, HealthSaysWhetherTheDatabaseAnswersAndErrorsAreCountedNotRepeated)
{
  scratch_directory dir;
  collector_process server({"--listen", "127.0.0.1:0", "--db", fresh_database_url(dir)}, dir.path());
  ASSERT_GT(server.port(), 0) << server.finish(0).standard_error;
  auto http = server.client();
  const auto healthy = http->get("/healthz");
  ASSERT_TRUE(healthy);
  EXPECT_EQ(healthy->status, 200);
  EXPECT_EQ(healthy->body, "ok\n");
  // Both are shell commands taken from the environment. Without them the test is skipped from here
  // on, after the healthy answer has been checked.
  const char *stop = std::getenv("COLLECTOR_TEST_POSTGRESQL_STOP");
  const char *start = std::getenv("COLLECTOR_TEST_POSTGRESQL_START");
  if (stop == nullptr || start == nullptr)
    GTEST_SKIP() << "a database server is stopped only on PostgreSQL";

  ASSERT_EQ(std::system(stop), 0);
  constexpr int attempts = 30;
  // Asks often enough that one error line for each failed look would break the bound of 10 lines
  // below.
  for (int i = 0; i < attempts; ++i) {
    const auto res = http->get("/healthz");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 503);
    EXPECT_EQ(res->body.rfind("the database is not available (", 0), 0u) << res->body;
    // The failure answer carries the same common header as the others.
    EXPECT_EQ(res->header("X-Content-Type-Options"), "nosniff");
  }
  ASSERT_EQ(std::system(start), 0);
  // The start command may return before the database takes connections, so recovery is polled for.
  EXPECT_TRUE(eventually([&] {
    const auto res = http->get("/healthz");
    return res && res->status == 200;
  }));
  http.reset();
  const exit_result ended = server.finish(SIGTERM);
  EXPECT_EQ(ended.status, 0);
  // Every line with its time; the same error written once, then how often it came again.
  const std::regex line(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z korvanis-collector: .+)");
  std::istringstream lines(ended.standard_error);
  std::size_t count = 0;
  // Counts the lines while checking each one, so text from any other source without the time and
  // program name would fail too.
  for (std::string l; std::getline(lines, l); ++count)
    EXPECT_TRUE(std::regex_match(l, line)) << l;
  EXPECT_GE(count, 1u);
  EXPECT_LT(count, 10u) << ended.standard_error;
  // Needs at least one summary of repeats: a short log alone could also mean that errors were lost
  // without being counted.
  EXPECT_TRUE(std::regex_search(ended.standard_error, std::regex(R"(\((\d+) more times in 10 s\))")))
      << ended.standard_error;
}

// SIGTERM while the database is still being opened ends the collector then, not at the connect
// timeout: here a server that accepts the connection and never answers.
TEST(collector_monitoring, AStopSignalEndsItBeforeTheDatabaseIsOpen)
{
  scratch_directory dir;
  const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  // Listening is enough for the kernel to complete a connection, so the collector's connect
  // succeeds before anything accepts it.
  ASSERT_EQ(::listen(silent, 16), 0);
  // The address was bound with port 0, so the kernel chose one; it is read back for the URL.
  socklen_t size = sizeof address;
  ::getsockname(silent, reinterpret_cast<sockaddr *>(&address), &size);
  const std::string url = "postgresql://nobody@127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/results";
  collector_process server({"--listen", "127.0.0.1:0", "--db", url}, dir.path(), false);
  pollfd waiting{silent, POLLIN, 0};
  // A waiting connection proves that the collector has reached the opening of its database. A
  // signal sent without this wait could arrive before that and test something else.
  ASSERT_EQ(::poll(&waiting, 1, 10'000), 1) << "the collector did not try its database";
  // Held open without a word until the collector has ended: closing it earlier would let the
  // attempt fail by itself.
  const int held = ::accept(silent, nullptr, nullptr);
  ::kill(server.pid(), SIGTERM);
  const exit_result ended = server.finish(0);
  ::close(held);
  ::close(silent);
  // The process must die of the signal itself, unlike the exit with status 0 that the tests above
  // expect from a running server. The empty error output shows that no failed connection was
  // reported first.
  EXPECT_EQ(ended.signal, SIGTERM) << ended.status << ": " << ended.standard_error;
  EXPECT_EQ(ended.standard_error, "");
}

} // namespace
