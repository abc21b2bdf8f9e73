// HTTP as strangers on the internet speak it to the real collector: malformed and smuggling
// requests, unknown methods, media types, and clients too slow or too idle to finish a request.
#include "collector_process.h"
#include "raw_connection.h"
#include "report_text.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <regex>
#include <thread>

namespace {

using namespace collector_test;
using steady = std::chrono::steady_clock;
using namespace std::string_literals;

// Starts a collector on a fresh database for each test and leaves its options at their defaults,
// apart from the address and the database.
class collector_protocol : public ::testing::Test {
protected:
  void SetUp() override
  {
    server = std::make_unique<collector_process>(
        std::vector<std::string>{"--listen", "127.0.0.1:0", "--db", fresh_database_url(dir)}, dir.path());
    ASSERT_GT(server->port(), 0) << server->finish(0).standard_error;
  }

  // Destroyed after the server, which is declared below it, so the directory outlasts the process
  // that uses it.
  scratch_directory dir;
  std::unique_ptr<collector_process> server;
};

// Counts status lines of HTTP/1.1 wherever they stand in the text. Two answers on one connection
// give 2, which is how a request that was wrongly taken up shows itself.
std::size_t answers_in(const std::string &text)
{
  std::size_t count = 0;
  for (std::size_t at = text.find("HTTP/1.1 "); at != std::string::npos; at = text.find("HTTP/1.1 ", at + 1))
    ++count;
  return count;
}

// Each case is one bad request with a complete good one right behind it. If the collector
// misjudges where the first ends, or keeps reading after refusing it, the second gets an answer
// too and the count is no longer 1.
TEST_F(collector_protocol, MalformedAndSmugglingRequestsAreRefusedAndTheConnectionClosed)
{
  const std::string report = report_text();
  // These 36 bytes are the request that must stay unanswered. In the case with a Content-Length of
  // 40, the chunked body ends after 5 bytes while the length would swallow 35 of these as well, so
  // the two readings disagree on where the next request begins.
  const std::string hidden = "GET /api/stats HTTP/1.1\r\nHost: x\r\n\r\n";
  struct protocol_case {
    const char *what;
    std::string request;
    const char *status; // of the only answer
    const char *allow;  // the Allow header a 405 carries
  };
  // The chunk over the limit is filled up to exactly the 0x20000 (131072) bytes it announces, so
  // its form is right and only its size is at fault. The case with a NUL needs the s suffix, since
  // a plain literal would be cut off at the NUL when made into a string.
  const protocol_case cases[] = {
      {"Content-Length, then Transfer-Encoding",
       "POST /api/reports HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n"
       "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n" +
           hidden,
       "400", nullptr},
      {"Transfer-Encoding, then Content-Length",
       "POST /api/reports HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n"
       "Content-Length: 40\r\n\r\n0\r\n\r\n" +
           hidden,
       "400", nullptr},
      {"a blank before the colon",
       "POST /api/reports HTTP/1.1\r\nHost: x\r\nTransfer-Encoding : chunked\r\n\r\n0\r\n\r\n" + hidden, "400", nullptr},
      {"a coding other than chunked", "POST /api/reports HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip\r\n\r\n" + hidden,
       "501", nullptr},
      {"chunked twice",
       "POST /api/reports HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" +
           hidden,
       "400", nullptr},
      {"a chunked body over the limit, a request hidden in it",
       "POST /api/reports HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n"
       "20000\r\n" +
           hidden + std::string(0x20000 - hidden.size(), 'x') + "\r\n0\r\n\r\n" + hidden,
       "413", nullptr},
      {"a malformed chunk size",
       "POST /api/reports HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n" + hidden, "400", nullptr},
      {"two lengths that differ",
       "POST /api/reports HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab" + hidden, "400", nullptr},
      {"a negative length", "POST /api/reports HTTP/1.1\r\nHost: x\r\nContent-Length: -1\r\n\r\n" + hidden, "400", nullptr},
      {"a header line without a colon", "GET / HTTP/1.1\r\nHost: x\r\nNo colon here\r\n\r\n" + hidden, "400", nullptr},
      {"a NUL in a value", "GET / HTTP/1.1\r\nHost: x\r\nX-Value: a\0b\r\n\r\n"s + hidden, "400", nullptr},
      {"a folded header line", "GET / HTTP/1.1\r\nHost: x\r\nX-Value: a\r\n b\r\n\r\n" + hidden, "400", nullptr},
      {"lines ended by LF alone", "GET / HTTP/1.1\nHost: x\n\n" + hidden, "400", nullptr},
      {"no Host in HTTP/1.1", "GET / HTTP/1.1\r\n\r\n" + hidden, "400", nullptr},
      {"two Hosts", "GET / HTTP/1.1\r\nHost: x\r\nHost: y\r\n\r\n" + hidden, "400", nullptr},
      {"HTTP/2.0 in a request line", "GET / HTTP/2.0\r\nHost: x\r\n\r\n" + hidden, "505", nullptr},
      {"PUT without a body", "PUT /api/reports HTTP/1.1\r\nHost: x\r\n\r\n" + hidden, "405", "POST"},
      {"PATCH without a body", "PATCH /api/reports/1 HTTP/1.1\r\nHost: x\r\n\r\n" + hidden, "405", "GET, HEAD"},
      {"DELETE", "DELETE /api/reports/1 HTTP/1.1\r\nHost: x\r\n\r\n" + hidden, "405", "GET, HEAD"},
      {"OPTIONS", "OPTIONS /reports HTTP/1.1\r\nHost: x\r\n\r\n" + hidden, "405", "POST, GET, HEAD"},
      {"a method of its own", "BREW / HTTP/1.1\r\nHost: x\r\n\r\n" + hidden, "405", "GET, HEAD"},
      {"a media type that only starts like the right one",
       "POST /api/reports HTTP/1.1\r\nHost: x\r\nContent-Type: text/plainfoo\r\nContent-Length: " +
           std::to_string(report.size()) + "\r\n\r\n" + report + hidden,
       "415", nullptr},
  };
  for (const protocol_case &c : cases) {
    SCOPED_TRACE(c.what);
    // A new connection for each case, since every one of them must end with the collector closing
    // it.
    raw_connection connection(server->port());
    ASSERT_TRUE(connection.send(c.request));
    const std::string answer = connection.read_all();
    EXPECT_TRUE(connection.closed()) << "the connection was kept";
    // The search is held to position 0, so the expected status must be that of the very first
    // line.
    EXPECT_EQ(answer.rfind(std::string("HTTP/1.1 ") + c.status + " ", 0), 0u) << answer.substr(0, 200);
    EXPECT_EQ(answers_in(answer), 1u) << answer;
    // Refusals carry the same protective headers as pages, even when the request could not be
    // parsed.
    EXPECT_NE(answer.find("\r\nX-Content-Type-Options: nosniff\r\n"), std::string::npos);
    EXPECT_NE(answer.find("\r\nContent-Security-Policy: default-src 'none'"), std::string::npos);
    // A 405 has to name the methods that the path does accept, and these differ from path to path.
    if (c.allow != nullptr) {
      EXPECT_NE(answer.find(std::string("\r\nAllow: ") + c.allow + "\r\n"), std::string::npos) << answer;
    }
  }
  // Nothing of it was stored.
  const auto stats = server->client()->get("/api/stats");
  ASSERT_TRUE(stats);
  EXPECT_NE(stats->body.find("\"reports\":0"), std::string::npos) << stats->body;
}

TEST_F(collector_protocol, WellFormedRequestsAreServedOnOneConnection)
{
  const std::string report = report_text({"Ryzen 7 7700", "3.8", "AMD X670", "DDR5-6000", "Debian 12"});
  raw_connection connection(server->port());
  // A leading blank line, the media type in capitals with a parameter, a chunked body, an
  // absolute target, HEAD, then the last one closing: all pipelined at once.
  ASSERT_TRUE(connection.send("\r\nPOST /api/reports HTTP/1.1\r\nHost: x\r\nContent-Type: TEXT/Plain; charset=utf-8\r\n"
                              "Transfer-Encoding: chunked\r\n\r\n" +
                              [&] {
                                // A chunk's size is written in hexadecimal: a report of 200 bytes
                                // is announced as c8.
                                char size[16];
                                std::snprintf(size, sizeof size, "%zx", report.size());
                                return std::string(size);
                              }() +
                              "\r\n" + report + "\r\n0\r\n\r\n" +
                              "GET http://x/api/reports/1 HTTP/1.1\r\nHost: x\r\n\r\n"
                              "HEAD /api/stats HTTP/1.1\r\nHost: x\r\n\r\n"
                              "GET /api/stats HTTP/1.0\r\n\r\n"));
  // The last request is HTTP/1.0 and does not ask to keep the connection, so the collector closes
  // after it and the reading comes to an end.
  const std::string answer = connection.read_all();
  EXPECT_TRUE(connection.closed());
  // A JSON body may end without a line break, so the next status line can follow directly after
  // its closing brace; the pattern allows for that, for the start of the text and for a line
  // break. The second group is the status.
  const std::regex status_line("(^|\r\n|\\})HTTP/1\\.[01] (\\d{3}) ");
  std::vector<std::string> statuses;
  for (auto it = std::sregex_iterator(answer.begin(), answer.end(), status_line); it != std::sregex_iterator(); ++it)
    statuses.push_back((*it)[2]);
  // One status for each of the four requests, in the order sent. The GET for report 1 can give 200
  // only if the POST before it was finished first.
  EXPECT_EQ(statuses, (std::vector<std::string>{"201", "200", "200", "200"})) << answer;
  EXPECT_NE(answer.find("\"processor\""), std::string::npos);
}

TEST_F(collector_protocol, SlowAndIdleClientsLeaveTheOthersServed)
{
  // Many more than there are threads: some sending a header byte now and then, the others silent,
  // from addresses of their own as they would be on the internet.
  constexpr int slow_count = 300, idle_count = 300;
  std::vector<std::unique_ptr<raw_connection>> slow, idle;
  for (int i = 0; i < slow_count + idle_count; ++i) {
    const std::string source = "127.0.1." + std::to_string(1 + i / 100);
    auto c = std::make_unique<raw_connection>(server->port(), source.c_str());
    ASSERT_TRUE(c->connected());
    if (i < slow_count) {
      // The header line is left open and the blank line that ends a request is not sent, so these
      // requests stay unfinished for as long as the test runs.
      c->send("GET / HTTP/1.1\r\nHost: x\r\nX-Slow: ");
      slow.push_back(std::move(c));
    } else {
      idle.push_back(std::move(c));
    }
  }
  std::atomic<bool> done{false};
  // Adds one byte to each slow request about every 200 ms, so that they are not idle but still do
  // not get anywhere.
  std::thread trickle([&] {
    while (!done) {
      for (auto &c : slow)
        c->send("s");
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });
  // A normal client meanwhile: every request answered, well before any deadline could free a thread.
  http_client normal("127.0.0.1", server->port(), std::chrono::seconds(4));
  std::chrono::microseconds slowest{0};
  for (int i = 0; i < 50; ++i) {
    const auto began = steady::now();
    // Alternates between the statistics and the overview page, so both kinds of answer are tried
    // under the load.
    const auto res = normal.get(i % 2 == 0 ? "/api/stats" : "/");
    slowest = std::max(slowest, std::chrono::duration_cast<std::chrono::microseconds>(steady::now() - began));
    ASSERT_TRUE(res) << "request " << i << " was not answered";
    EXPECT_EQ(res->status, 200);
  }
  done = true;
  trickle.join();
  // Recorded for the test report only; the client's 4 s limit is what decides whether a request
  // counts as answered.
  RecordProperty("slowest_normal_request_us", std::to_string(slowest.count()));
}

// As the collector stops, no connection is closed without a word: one it has accepted that has
// not asked anything yet is answered 503, and so are those it had not accepted yet (held back here
// by stopping the process, then let go with the stop signal waiting), or, whichever side of the
// stop their accept falls on, those that had sent their request get their page.
TEST_F(collector_protocol, ConnectionsOpenOrWaitingAsItStopsAreAnswered)
{
  constexpr int accepted_count = 8, waiting_count = 48;
  std::vector<std::unique_ptr<raw_connection>> silent, asking;
  for (int i = 0; i < accepted_count; ++i) {
    silent.push_back(std::make_unique<raw_connection>(server->port()));
    ASSERT_TRUE(silent.back()->connected());
  }
  http_client metrics("127.0.0.1", server->port());
  // The connection that asks for the metrics is open too, so 8 silent ones show as 9. The line
  // breaks on both sides keep the 9 from matching the start of a longer number.
  const std::string all_accepted = "\ncollector_open_connections " + std::to_string(accepted_count + 1) + "\n";
  // Connecting succeeds as soon as the kernel has completed the handshake, which can be before the
  // collector accepts, so its own count is polled until all are in.
  ASSERT_TRUE(eventually([&] {
    const auto shown = metrics.get("/metrics");
    return shown && shown->body.find(all_accepted) != std::string::npos;
  }));

  // Reads the third field of the process's stat file, its state letter. Splitting at blanks works
  // because the program's name in the second field contains none.
  const auto state = [&] {
    std::ifstream stat("/proc/" + std::to_string(server->pid()) + "/stat");
    std::string pid, name, letter;
    stat >> pid >> name >> letter;
    return letter;
  };
  ASSERT_EQ(::kill(server->pid(), SIGSTOP), 0);
  // The stop takes effect some time after kill returns. Only in state T is it certain that the
  // connections made next wait in the listen queue without being accepted.
  ASSERT_TRUE(eventually([&] { return state() == "T"; }));
  for (int i = 0; i < waiting_count; ++i) {
    auto c = std::make_unique<raw_connection>(server->port());
    ASSERT_TRUE(c->connected());
    // Every fourth connection stays silent: 12 of the 48, which makes 20 with the 8 accepted
    // earlier. The other 36 send a whole request that the stopped process has not read.
    if (i % 4 == 3) {
      silent.push_back(std::move(c));
      continue;
    }
    ASSERT_TRUE(c->send("GET /api/stats HTTP/1.1\r\nHost: x\r\n\r\n"));
    asking.push_back(std::move(c));
  }
  // SIGTERM stays pending while the process is stopped, so it is already waiting when SIGCONT lets
  // the process go. In the opposite order the collector could run on and serve the queue before it
  // learned that it should stop.
  ASSERT_EQ(::kill(server->pid(), SIGTERM), 0);
  ASSERT_EQ(::kill(server->pid(), SIGCONT), 0);
  for (const auto &c : asking) {
    const std::string answer = c->read_all();
    EXPECT_TRUE(answer.rfind("HTTP/1.1 200 ", 0) == 0 || answer.rfind("HTTP/1.1 503 ", 0) == 0) << answer;
  }
  for (const auto &c : silent) {
    const std::string answer = c->read_all();
    // A connection that asked nothing has no page to get, so only 503 will do, with a Retry-After
    // that tells the client to come back.
    EXPECT_EQ(answer.rfind("HTTP/1.1 503 ", 0), 0u) << answer;
    EXPECT_NE(answer.find("\r\nRetry-After: "), std::string::npos) << answer;
  }
  silent.clear(); // closed, so that the collector does not wait for them to stop sending
  asking.clear();
  // The signal was sent above, so finish is given none and only waits; a status of 0 means an
  // orderly stop.
  EXPECT_EQ(server->finish(0).status, 0);
}

} // namespace
