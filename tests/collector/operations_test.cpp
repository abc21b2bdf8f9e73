// The collector as its operator meets it, through the real server on loopback: moderation from
// the command line on the database a running collector serves, a database locked by another
// process for longer than a request may last, and a database server that never answers.
#include "collector_process.h"
#include "page_times.h"
#include "report_text.h"
#include "run_document.h"

#include <nlohmann/json.hpp>

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

namespace {

using namespace collector_test;
using json = nlohmann::json;
using std::chrono::steady_clock;

// What a command of the collector's that does not serve says and ends with.
struct command_result {
  // The commands below end with 0 when the item is left as asked, even if it was so already, and
  // with 1 when the arguments are refused or the item or the database is not there.
  int status;
  std::string output; // the first line of standard output
  std::string error;  // standard error
};

// Runs one command to its end. The first line of output is read before finish collects the exit
// status and standard error. The 0 given to finish stands where a signal would go: the command is
// expected to end by itself.
command_result run_command(const std::vector<std::string> &arguments, const std::filesystem::path &dir)
{
  collector_process command(arguments, dir);
  const std::string output = command.first_line();
  const exit_result ended = command.finish(0);
  return {ended.status, output, ended.standard_error};
}

// Gives each test a database and a running server of its own. The commands under test open that
// same database from a second process, so what the server answers afterwards shows whether it
// notices changes it did not make itself.
class collector_operations : public ::testing::Test {
protected:
  void SetUp() override
  {
    // Kept for the whole test, because every command that is to act on the server's data must be
    // given the same URL.
    db_url = fresh_database_url(dir);
    // More reports from one address than a client may send.
    server = std::make_unique<collector_process>(
        std::vector<std::string>{"--listen", "127.0.0.1:0", "--db", db_url, "--reports-per-minute", "0"}, dir.path());
    // A port of 0 means the server did not come up; its standard error then says why. A fatal
    // failure in SetUp also keeps the test body from running against a server that is not there.
    ASSERT_GT(server->port(), 0) << server->finish(0).standard_error;
    http = server->client();
  }

  // Gives 0 when no answer came, so that a comparison with an expected status fails plainly
  // instead of reading a missing response.
  int status_of(const std::string &path)
  {
    const auto res = http->get(path);
    return res ? res->status : 0;
  }

  // Without a 200 this gives a null value, on which at() throws, so a failed request fails the
  // test rather than passing for a count.
  json stats()
  {
    const auto res = http->get("/api/stats");
    return res && res->status == 200 ? json::parse(res->body) : json{};
  }

  // Declared first and so destroyed last: the client and the server process are gone before the
  // directory that they may still be using.
  scratch_directory dir;
  std::string db_url;
  std::unique_ptr<collector_process> server;
  std::unique_ptr<http_client> http;
};

TEST_F(collector_operations, HideUnhideAndDeleteFromTheCommandLine)
{
  // The database is fresh, so the three reports are expected to get the ids 1, 2 and 3 in this
  // order. Report 2 therefore holds the 20 and report 3 holds the 30, which the figures below rely
  // on.
  for (const char *first : {"10", "20", "30"}) {
    const auto res =
        http->post("/api/reports", report_text({first, "", "", "", ""}, {first, "2", "3", "4", "5", "6"}), "text/plain");
    ASSERT_TRUE(res && res->status == 201);
  }
  // Another collector's change is seen within the statistics' delay for others.
  const auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(400)); };
  // Acts on the database while the server has it open; only the verb and the report's number vary.
  const auto moderate = [&](const std::string &command, const std::string &id) {
    return run_command({"--db", db_url, command, id}, dir.path());
  };

  command_result done = moderate("hide", "2");
  EXPECT_EQ(done.status, 0) << done.error;
  EXPECT_EQ(done.output, "korvanis-collector: report 2 hidden");
  settle();
  // Hidden is told apart from deleted: 410 here, 404 for report 3 once it is deleted further down.
  // The page and the API must agree.
  EXPECT_EQ(status_of("/reports/2"), 410);
  EXPECT_EQ(status_of("/api/reports/2"), 410);
  EXPECT_EQ(stats().at("reports"), 2);
  // With two values left the median is their mean, (10 + 30) / 2 = 20.
  EXPECT_EQ(stats().at("tests").at(0).at("median"), 20); // 10 and 30
  const auto overview = http->get("/");
  ASSERT_TRUE(overview);
  EXPECT_EQ(overview->body.find("href=\"/reports/2\""), std::string::npos);
  EXPECT_NE(overview->body.find("href=\"/reports/3\""), std::string::npos);
  // The page of another report counts only the reports still shown, so hiding one changes what its
  // neighbours say.
  const auto page = http->get("/reports/3");
  ASSERT_TRUE(page);
  EXPECT_NE(page->body.find("of 2 reports"), std::string::npos);

  // Hiding twice is no error: the status stays 0 and only the wording differs. Nothing changes in
  // the database, so there is no need to settle before the next command.
  done = moderate("hide", "2");
  EXPECT_EQ(done.status, 0);
  EXPECT_EQ(done.output, "korvanis-collector: report 2 was hidden already");

  done = moderate("unhide", "2");
  EXPECT_EQ(done.output, "korvanis-collector: report 2 shown again");
  settle();
  EXPECT_EQ(status_of("/reports/2"), 200);
  // The count returns to 3, so hiding had kept the report's data.
  EXPECT_EQ(stats().at("reports"), 3);

  done = moderate("delete", "3");
  EXPECT_EQ(done.output, "korvanis-collector: report 3 deleted");
  settle();
  EXPECT_EQ(status_of("/reports/3"), 404);
  EXPECT_EQ(stats().at("reports"), 2);
  // The deleted report held the 30. Of the remaining 10 and 20 the largest is 20, so the
  // statistics were worked out anew and not just counted down.
  EXPECT_EQ(stats().at("tests").at(0).at("max"), 20);

  // Unlike hiding twice, deleting what is gone fails, with status 1 and the reason on standard
  // error.
  done = moderate("delete", "3");
  EXPECT_EQ(done.status, 1);
  EXPECT_EQ(done.error, "korvanis-collector: there is no report 3\n");

  // A mistyped file name, or the default one in another folder, makes no empty database.
  if (db_url.rfind("sqlite:", 0) == 0)
    for (const std::vector<std::string> &elsewhere :
         std::vector<std::vector<std::string>>{{"--db", db_url + ".typo", "hide", "2"}, {"hide", "run", "2"}}) {
      // The first set of arguments names a file beside the real one that does not exist; the
      // second leaves out --db and so falls back on the default. Both must be refused before
      // anything is opened for writing, since opening a missing SQLite file normally creates it.
      const command_result refused = run_command(elsewhere, dir.path());
      EXPECT_EQ(refused.status, 1) << elsewhere[0];
      EXPECT_NE(refused.error.find("korvanis-collector: there is no database at sqlite:"), std::string::npos)
          << refused.error;
      EXPECT_FALSE(std::filesystem::exists(dir.path() / "results.sqlite"));
      // The 7 characters cut off are "sqlite:", which leaves the bare path.
      EXPECT_FALSE(std::filesystem::exists(db_url.substr(7) + ".typo"));
    }

  // In turn: no number, a word, zero, two numbers, a number with a letter after it, a kind without
  // its number, and a kind that does not exist.
  for (const std::vector<std::string> &wrong :
       std::vector<std::vector<std::string>>{{"--db", db_url, "hide"},
                                             {"--db", db_url, "hide", "x"},
                                             {"--db", db_url, "hide", "0"},
                                             {"--db", db_url, "delete", "2", "3"},
                                             {"--db", db_url, "unhide", "2x"},
                                             {"--db", db_url, "hide", "run"},
                                             {"--db", db_url, "hide", "runs", "2"}}) {
    const command_result refused = run_command(wrong, dir.path());
    // Elements 0 and 1 are --db and its URL, so element 2 is the verb.
    EXPECT_EQ(refused.status, 1) << wrong[2];
    EXPECT_NE(refused.error.find("or a report's number, and comes last"), std::string::npos) << refused.error;
    EXPECT_NE(refused.error.find("usage: korvanis-collector"), std::string::npos);
  }
  // A refused command must not have done part of its work: "delete 2 3" names report 2, which
  // exists, and yet both remaining reports are still counted.
  EXPECT_EQ(stats().at("reports"), 2);
}

// A hidden run answers 410 and leaves the lists, the counts and the other runs' standings; shown
// again it is back; deleted it is gone. "report" names a report as the bare number does.
TEST_F(collector_operations, RunsAreHiddenShownAgainAndDeleted)
{
  std::vector<std::int64_t> ids;
  // The factor sets the runs' speeds apart, so that the third, with 3.0, ranks above the other
  // two. The ids are taken from the answers and not assumed.
  for (double factor : {1.0, 2.0, 3.0}) {
    const auto res = http->post("/api/runs", run_suite_document("model A", 8, factor, 64).dump(), "application/json");
    ASSERT_TRUE(res && res->status == 201) << (res ? res->body : "");
    ids.push_back(json::parse(res->body).at("id").get<std::int64_t>());
  }
  const auto moderate = [&](const std::string &command, std::int64_t id) {
    return run_command({"--db", db_url, command, "run", std::to_string(id)}, dir.path());
  };
  // A missing answer becomes an empty text, in which no expected phrase is found.
  const auto body_of = [&](const std::string &path) {
    const auto res = http->get(path);
    return res ? res->body : std::string();
  };
  // The page of the fastest run is the probe for the whole test: its sentence about the other runs
  // goes from 2 to 1, back to 2, and at last to none as they are hidden, shown and deleted.
  const std::string fastest = "/runs/" + std::to_string(ids[2]);
  EXPECT_NE(body_of(fastest).find("faster than 2 of the 2 other runs on 8 threads with arrays in memory"),
            std::string::npos);

  command_result done = moderate("hide", ids[0]);
  EXPECT_EQ(done.output, "korvanis-collector: run " + std::to_string(ids[0]) + " hidden") << done.error;
  // Nothing waits here as the reports' test does for its statistics: the very next request for a
  // run must already follow the command.
  EXPECT_EQ(status_of("/runs/" + std::to_string(ids[0])), 410);
  EXPECT_EQ(status_of("/api/runs/" + std::to_string(ids[0])), 410);
  // One hidden run is enough to refuse the whole comparison, although the other run in it is still
  // shown.
  EXPECT_EQ(status_of("/compare?runs=" + std::to_string(ids[1]) + "," + std::to_string(ids[0])), 410);
  EXPECT_EQ(json::parse(body_of("/api/runs")).at("runs").size(), 2u);
  // The sorted list is asked for as well as the plain one, so that a hidden run cannot remain in
  // just one of them.
  EXPECT_EQ(json::parse(body_of("/api/runs?sort=6.triad")).at("runs").size(), 2u);
  EXPECT_NE(body_of(fastest).find("faster than 1 of the 1 other run on 8 threads with arrays in memory"), std::string::npos);
  EXPECT_NE(body_of("/cpus/model%20A").find("2 runs"), std::string::npos);
  EXPECT_EQ(moderate("hide", ids[0]).output, "korvanis-collector: run " + std::to_string(ids[0]) + " was hidden already");

  done = moderate("unhide", ids[0]);
  EXPECT_EQ(done.output, "korvanis-collector: run " + std::to_string(ids[0]) + " shown again");
  EXPECT_EQ(status_of("/runs/" + std::to_string(ids[0])), 200);
  EXPECT_NE(body_of(fastest).find("faster than 2 of the 2 other runs"), std::string::npos);

  // Only the fastest run is left after this, so its page has no others to rank against and uses a
  // different sentence.
  for (std::int64_t id : {ids[0], ids[1]})
    EXPECT_EQ(moderate("delete", id).output, "korvanis-collector: run " + std::to_string(id) + " deleted");
  EXPECT_EQ(status_of("/runs/" + std::to_string(ids[0])), 404);
  EXPECT_NE(body_of(fastest).find("the only run on 8 threads with arrays in memory"), std::string::npos);
  EXPECT_NE(body_of("/cpus/model%20A").find("1 run"), std::string::npos);
  done = moderate("delete", ids[0]);
  EXPECT_EQ(done.status, 1);
  EXPECT_EQ(done.error, "korvanis-collector: there is no run " + std::to_string(ids[0]) + "\n");
  // No report was posted in this test, so the answer must speak of a report: the word "report"
  // picks what the number refers to, just as "run" does.
  done = run_command({"--db", db_url, "delete", "report", "1"}, dir.path());
  EXPECT_EQ(done.error, "korvanis-collector: there is no report 1\n");
}

// A large run's page, its parse held after the first view, follows what the command line does to
// the run: the same page again, 410 hidden, and once deleted no more of it.
TEST_F(collector_operations, ALargeRunKeptParsedFollowsItsModeration)
{
  if (too_slow_for_the_largest_run)
    GTEST_SKIP() << "the sanitizers' build";
  const auto res = http->post("/api/runs", suite_with_pairs_of(1024), "application/json");
  ASSERT_TRUE(res && res->status == 201) << (res ? res->body : "");
  const std::string id = std::to_string(json::parse(res->body).at("id").get<std::int64_t>());
  // Puts the status before the body in one string, so that a single comparison covers both, and
  // the first three characters give the status alone.
  const auto page = [&](const std::string &path) {
    const auto got = http->get(path);
    return got ? std::to_string(got->status) + got->body : std::string();
  };
  const std::string first = page("/runs/" + id);
  ASSERT_EQ(first.substr(0, 3), "200");
  // The second view may come from the held parse, yet must match the first byte for byte.
  EXPECT_EQ(page("/runs/" + id), first);
  const std::string compared = page("/compare?runs=" + id);
  EXPECT_EQ(compared.substr(0, 3), "200");

  const auto moderate = [&](const std::string &command) {
    return run_command({"--db", db_url, command, "run", id}, dir.path()).status;
  };
  // A held parse must not outlive the decision to hide the run: both the page and the comparison
  // have to look at the run's state before they use it.
  ASSERT_EQ(moderate("hide"), 0);
  EXPECT_EQ(status_of("/runs/" + id), 410);
  EXPECT_EQ(status_of("/compare?runs=" + id), 410);
  ASSERT_EQ(moderate("unhide"), 0);
  // Shown again, the run gives the same bytes as before it was hidden.
  EXPECT_EQ(page("/runs/" + id), first);
  EXPECT_EQ(page("/api/runs/" + id).substr(0, 3), "200");

  // Deleted, its id answers what the database holds now: PostgreSQL gives no id twice, SQLite gives
  // the highest again to the run stored next.
  ASSERT_EQ(moderate("delete"), 0);
  // Storing another run straight after the deletion gives SQLite the chance to hand out the same
  // id, the case in which a parse held under that id would show the wrong run.
  const auto next = http->post("/api/runs", run_suite_document("model B", 8).dump(), "application/json");
  ASSERT_TRUE(next && next->status == 201) << (next ? next->body : "");
  if (std::to_string(json::parse(next->body).at("id").get<std::int64_t>()) == id) {
    // The id now belongs to the new run, so its page must name model B and not come from what was
    // held for the deleted one.
    EXPECT_NE(page("/runs/" + id).find("model B"), std::string::npos);
  } else {
    EXPECT_EQ(status_of("/runs/" + id), 404);
    EXPECT_EQ(status_of("/compare?runs=" + id), 404);
  }
}

// Another process holds SQLite's write lock for 15 s, longer than a request may last. Each report
// sent meanwhile is answered in time: 503 with Retry-After, naming the lock, and not stored; or,
// once the lock is gone, 201. Every stored report had its 201.
TEST(collector_lock, EveryStoredReportHadItsAnswer)
{
  if (postgresql_server() != nullptr)
    GTEST_SKIP() << "SQLite's lock";
  scratch_directory dir;
  // The bare path is needed for the Python script below, while the collector takes it with
  // "sqlite:" in front.
  const std::string file = (dir.path() / "results.sqlite").string();
  collector_process server({"--listen", "127.0.0.1:0", "--db", "sqlite:" + file, "--reports-per-minute", "0"}, dir.path());
  ASSERT_GT(server.port(), 0) << server.finish(0).standard_error;
  // Measured before the lock is taken, as the yardstick for the pages served while it is held.
  const auto normal = p99(page_times(server.port(), std::chrono::seconds(1)));

  // With isolation_level None the module opens no transactions of its own, so BEGIN IMMEDIATE is
  // what takes the write lock, and at once instead of at the first write. The flush matters
  // because output to a pipe is buffered: without it the line would arrive only when the script
  // ends.
  const std::string holder = "python3 -c \"import sqlite3, sys, time\n"
                             "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                             "c.execute('BEGIN IMMEDIATE')\n"
                             "print('locked', flush=True)\n"
                             "time.sleep(15)\n"
                             "c.execute('ROLLBACK')\" " +
                             file;
  FILE *lock = ::popen(holder.c_str(), "r");
  ASSERT_NE(lock, nullptr);
  char line[16] = {};
  // Blocks until the script has reported the lock, so no report is sent before it is held. The 15
  // s sleep begins after that line, which puts the release about 15 s after locked_at.
  ASSERT_NE(std::fgets(line, sizeof line, lock), nullptr);
  ASSERT_EQ(std::string(line), "locked\n");
  const auto locked_at = steady_clock::now();

  // One request as its client saw it. The times are kept so that the checks after the threads have
  // ended can place it against the lock.
  struct answer {
    int status = 0; // 0: none came
    std::int64_t id = 0;
    std::string error, retry_after;
    steady_clock::duration took;
    steady_clock::time_point sent;
  };
  // Guards answers, to which all the client threads append.
  std::mutex mutex;
  std::vector<answer> answers;
  // Pages are served meanwhile: the reports waiting for the lock hold no worker that pages need.
  std::vector<std::chrono::steady_clock::duration> pages;
  // 14 s ends inside the 15 s of the lock, so the times measured belong to the locked period and
  // are not improved by what comes after.
  std::thread reader([&] { pages = page_times(server.port(), std::chrono::seconds(14)); });
  std::vector<std::thread> clients;
  for (int c = 0; c < 8; ++c)
    clients.emplace_back([&, c] {
      // 30 s is well beyond the 10 s checked below, so a late answer is received and timed instead
      // of counting as none.
      http_client client("127.0.0.1", server.port(), std::chrono::seconds(30));
      // Sending goes on until 17 s, about 2 s past the release, so that some reports can also be
      // stored.
      for (int i = 0; steady_clock::now() - locked_at < std::chrono::seconds(17); ++i) {
        answer a;
        a.sent = steady_clock::now();
        const auto res =
            client.post("/api/reports", report_text({std::to_string(c), std::to_string(i), "", "", ""}), "text/plain");
        a.took = steady_clock::now() - a.sent;
        if (res) {
          a.status = res->status;
          // Parsed without exceptions, because one that escaped a thread would end the whole test
          // program. A body that is not JSON gives no object, and its raw text is then kept as the
          // error.
          const json body = json::parse(res->body, nullptr, false);
          if (a.status == 201)
            a.id = body.at("id").get<std::int64_t>();
          else
            a.error = body.is_object() ? body.value("error", "") : res->body;
          a.retry_after = res->header("Retry-After");
        }
        std::lock_guard<std::mutex> hold(mutex);
        answers.push_back(a);
      }
    });
  for (std::thread &t : clients)
    t.join();
  reader.join();
  // Waits for the script. A status of 0 shows that it got through its sleep and its rollback
  // without an error.
  EXPECT_EQ(::pclose(lock), 0);
  // The bound is the larger of ten times the normal p99 and 250 ms: a normal 5 ms allows 250 ms, a
  // normal 40 ms allows 400 ms.
  EXPECT_LT(p99(pages), page_bound(normal));

  std::set<std::int64_t> acknowledged;
  int refused = 0, late = 0;
  for (const answer &a : answers) {
    ASSERT_NE(a.status, 0) << "a request without an answer";
    EXPECT_LT(a.took, std::chrono::seconds(10)) << "answered after the request's deadline";
    if (a.status == 201) {
      // insert reports false in second for an id already there, which would mean that two answers
      // claimed the same stored report.
      EXPECT_TRUE(acknowledged.insert(a.id).second) << a.id;
      // Counts a 201 for a report sent in the first 9 s. Such a report had about 6 s or more of
      // lock ahead of it and should have been refused first; one sent later may outwait the lock
      // and is rightly stored.
      late += a.sent - locked_at < std::chrono::seconds(9);
      continue;
    }
    ++refused;
    EXPECT_EQ(a.status, 503);
    // Locked, or timed out waiting behind a write that met the lock.
    EXPECT_TRUE(a.error == "the database is not available (locked)" || a.error == "the database is not available (timeout)")
        << a.error;
    EXPECT_EQ(a.retry_after, "5");
  }
  // These are totals over the eight clients. They make sure that both outcomes really occurred, so
  // that the checks in the loop were not passed for want of cases.
  EXPECT_GE(refused, 8);
  EXPECT_EQ(late, 0) << "stored while the lock was held";
  EXPECT_GE(acknowledged.size(), 8u) << "nothing stored once the lock was gone";

  // What the database holds is what was acknowledged, no more.
  http_client client("127.0.0.1", server.port());
  const auto stats = client.get("/api/stats");
  ASSERT_TRUE(stats);
  // Equal counts rule out a report that was stored although its client was told 503; the loop
  // after it rules out one that was acknowledged and then lost.
  EXPECT_EQ(json::parse(stats->body).at("reports"), static_cast<std::int64_t>(acknowledged.size()));
  for (std::int64_t id : acknowledged) {
    const auto stored = client.get("/api/reports/" + std::to_string(id));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->status, 200) << id;
  }
  // The set is ordered, so rbegin is the highest acknowledged id, and the one after it must not
  // exist.
  const auto beyond = client.get("/api/reports/" + std::to_string(*acknowledged.rbegin() + 1));
  ASSERT_TRUE(beyond);
  EXPECT_EQ(beyond->status, 404);
}

// A server that accepts the connection and never says a word: the collector gives up after the
// connect timeout with one line, instead of hanging at start.
TEST(collector_start, APostgreSQLServerThatNeverAnswersIsGivenUp)
{
  scratch_directory dir;
  // Nothing calls accept on this socket. The kernel completes the connection from the listen
  // queue, so connecting succeeds and the wait is for the first reply.
  const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(silent, 16), 0);
  // The port was left at 0, so the system chose one at bind; getsockname writes it back into
  // address for the URL.
  socklen_t size = sizeof address;
  ::getsockname(silent, reinterpret_cast<sockaddr *>(&address), &size);
  const std::string url = "postgresql://nobody@127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/results";

  // Taken before the process starts, so that the time measured covers its whole life.
  const auto began = steady_clock::now();
  collector_process server({"--listen", "127.0.0.1:0", "--db", url}, dir.path());
  const exit_result ended = server.finish(0);
  const auto took = steady_clock::now() - began;
  ::close(silent);
  EXPECT_EQ(server.port(), 0);
  EXPECT_EQ(ended.status, 1);
  EXPECT_EQ(ended.standard_error.rfind("korvanis-collector: cannot use the database: timeout: ", 0), 0u)
      << ended.standard_error;
  EXPECT_EQ(std::count(ended.standard_error.begin(), ended.standard_error.end(), '\n'), 1) << ended.standard_error;
  // At least 4 s shows that it waited for its timeout and did not fail at once for another reason;
  // under 15 s shows that the wait has an end.
  EXPECT_GE(took, std::chrono::seconds(4));
  EXPECT_LT(took, std::chrono::seconds(15));
}

// A role that must give its password: the collector takes it from a passfile (PGPASSFILE, as the
// unit's credential is given), never from the URL, and shows it nowhere.
TEST(collector_start, APostgreSQLPasswordComesFromAPassfile)
{
  const char *server = postgresql_server();
  const char *role = std::getenv("COLLECTOR_TEST_PASSWORD_ROLE");
  const char *password = std::getenv("COLLECTOR_TEST_PASSWORD");
  if (server == nullptr || role == nullptr || password == nullptr)
    GTEST_SKIP() << "a PostgreSQL cluster of the test's own, with a role that needs a password";
  scratch_directory dir;
  // The process id in the name keeps test programs running side by side from asking for the same
  // database.
  const std::string name = "collector_password_" + std::to_string(::getpid());
  // CREATE DATABASE needs a connection to a database that exists already, hence "postgres". The
  // new one is owned by the role, so that the collector can set up its tables there.
  PGconn *admin = PQconnectdb((std::string(server) + "/postgres").c_str());
  PGresult *made = PQexec(admin, ("CREATE DATABASE " + name + " OWNER " + role).c_str());
  ASSERT_EQ(PQresultStatus(made), PGRES_COMMAND_OK) << PQerrorMessage(admin);
  PQclear(made);
  PQfinish(admin);
  const std::string address = std::string(server).substr(std::string(server).find('@') + 1);
  const std::string url = std::string("postgresql://") + role + "@" + address + "/" + name;
  // Writes a line of host, port, database, user and password, with stars that match anything in
  // the first three, and gives back the environment entry that points to it. The temporary stream
  // closes at the end of its statement, so the file is complete before it is used.
  const auto passfile = [&](const std::string &secret) {
    const std::filesystem::path path = dir.path() / ("pgpass-" + secret.substr(0, 4));
    std::ofstream(path) << "*:*:*:" << role << ":" << secret << "\n";
    // libpq ignores a passfile that the group or others can read, so without this the password
    // would not be found.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    return "PGPASSFILE=" + path.string();
  };

  collector_process with_it({"--listen", "127.0.0.1:0", "--db", url}, dir.path(), true, {passfile(password)});
  ASSERT_GT(with_it.port(), 0) << with_it.finish(0).standard_error;
  http_client client("127.0.0.1", with_it.port());
  // Storing a report shows that the role can write as well as log in.
  EXPECT_EQ(client.post("/api/reports", report_text({"with a password", "", "", "", ""}), "text/plain")->status, 201);
  const exit_result served = with_it.finish(SIGTERM);
  EXPECT_EQ(served.status, 0) << served.standard_error;
  EXPECT_EQ(served.standard_error.find(password), std::string::npos);

  // A wrong password, and none at all (no file, no ~/.pgpass): one line at start that says which.
  const std::string wrong = "wrong-" + std::string(password);
  // A home in the scratch directory keeps a .pgpass of the user running the tests from supplying a
  // password.
  const std::string home = "HOME=" + dir.path().string();
  const struct {
    std::vector<std::string> environment;
    const char *reason;
  } refusals[] = {
      {{passfile(wrong), home}, "password authentication failed"},
      {{"PGPASSFILE=" + (dir.path() / "absent").string(), home}, "no password supplied"},
  };
  for (const auto &r : refusals) {
    SCOPED_TRACE(r.reason);
    collector_process without({"--listen", "127.0.0.1:0", "--db", url}, dir.path(), true, r.environment);
    const exit_result refused = without.finish(0);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.standard_error.rfind("korvanis-collector: cannot use the database: ", 0), 0u)
        << refused.standard_error;
    EXPECT_EQ(std::count(refused.standard_error.begin(), refused.standard_error.end(), '\n'), 1);
    EXPECT_NE(refused.standard_error.find(r.reason), std::string::npos) << refused.standard_error;
    // The wrong password contains the right one, so this search would find either of them in the
    // message.
    EXPECT_EQ(refused.standard_error.find(password), std::string::npos);
  }
}

} // namespace
