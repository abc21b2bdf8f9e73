// The server's limits, each with small figures so a test takes a fraction of a second: the
// time a request may take, the connections open at once, the size of headers and bodies.
#include "eventually.h"
#include "http_client.h"
#include "http_server.h"
#include "raw_connection.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;
using collector_test::eventually;

class limited_server : public ::testing::Test {
protected:
  void start(const collector::http_limits &limits, collector::address_set proxies = {})
  {
    routes = std::make_unique<collector::router>();
    routes->set_common_headers({{"X-Content-Type-Options", "nosniff"}});
    routes->add("GET", "/",
                [](const collector::http_request &) { return collector::http_answer::with_body(200, "text/plain", "ok"); });
    routes->add("POST", "/", [](const collector::http_request &req) {
      return collector::http_answer::with_body(200, "text/plain", std::to_string(req.body.size()));
    });
    // A route that takes more than the common body, as korvanis runs do.
    routes->add(
        "POST", "/large",
        [](const collector::http_request &req) {
          return collector::http_answer::with_body(200, "text/plain", std::to_string(req.body.size()));
        },
        4000);
    // More than a socket's buffers hold, so that its writing waits for the client.
    routes->add("GET", "/large", [](const collector::http_request &) {
      std::string body(8 << 20, '\0');
      for (std::size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>('a' + i % 23);
      return collector::http_answer::with_body(200, "text/plain", std::move(body));
    });
    // Three pieces, or two and then a failure.
    routes->add("GET", "/pieces/{}", [](const collector::http_request &req) {
      collector::http_answer answer = collector::http_answer::with_body(200, "text/plain", "");
      answer.stream = [made = 0, fails = req.params[0] == "failing"](std::string &out) mutable {
        if (fails && made == 2)
          throw std::runtime_error("the producer failed");
        ++made;
        out += std::string(static_cast<std::size_t>(made), static_cast<char>('a' + made - 1));
        return made < 3;
      };
      return answer;
    });
    // An answer the HTTP library cannot hold: a header field past its 64 KiB.
    routes->add("GET", "/unwritable", [](const collector::http_request &) {
      collector::http_answer answer = collector::http_answer::with_body(200, "text/plain", "never sent");
      answer.set_header("X-Large", std::string(70000, 'x'));
      return answer;
    });
    server = std::make_unique<collector::http_server>(limits, *routes);
    server->trust_proxies(std::move(proxies));
    server->on_error([this](const std::string &message) {
      std::lock_guard<std::mutex> lock(errors_mutex);
      errors.push_back(message);
    });
    port = server->bind("127.0.0.1", 0);
    ASSERT_GT(port, 0);
    ran = -1;
    listener = std::thread([this] { ran = server->run() ? 1 : 0; });
  }

  // The order matters: stop() makes run() return, join() waits until it has, and only then is the
  // server destroyed. Without a server it does nothing, so it may be called again by TearDown()
  // after a test called it.
  void stop()
  {
    if (server) {
      server->stop();
      listener.join();
      server.reset();
    }
  }

  void TearDown() override { stop(); }

  // The caller owns the descriptor and closes it.
  int connect_raw() const
  {
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(sock, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    // Makes a blocked recv() fail after 5 s, so a server that never closes costs a failed check
    // and not a hanging test.
    timeval limit{5, 0};
    ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    return sock;
  }

  // Everything the server sends until it closes the connection (or 5 s pass).
  static std::string read_all(int sock)
  {
    std::string text;
    char buffer[4096];
    ssize_t n;
    // Ends on 0, the server's orderly close, and on -1, a reset or the 5 s timeout. What came
    // before is kept either way, so a caller that must tell a close from a timeout has to look at
    // the clock.
    while ((n = ::recv(sock, buffer, sizeof buffer, 0)) > 0)
      text.append(buffer, static_cast<std::size_t>(n));
    return text;
  }

  // MSG_NOSIGNAL turns a write to a closed connection into an error; the default SIGPIPE would
  // kill the test program. The result is not looked at, since the server may refuse a request
  // before it has read all of it.
  static void send_text(int sock, const std::string &text) { ::send(sock, text.data(), text.size(), MSG_NOSIGNAL); }

  // Declared before the server, so destroyed after it.
  std::unique_ptr<collector::router> routes;
  std::unique_ptr<collector::http_server> server;
  std::atomic<int> ran{-1}; // what run() gave: 1 true, 0 false
  std::mutex errors_mutex;
  std::vector<std::string> errors; // what the server told of
  std::thread listener;
  int port = 0;
};

// The client sends a byte every 50 ms and so is never idle for long. Only a limit on the request
// as a whole can end this connection.
TEST_F(limited_server, ATricklingRequestIsCutAtItsDeadline)
{
  collector::http_limits limits;
  limits.request_time = 300ms;
  start(limits);
  const int sock = connect_raw();
  const auto began = steady::now();
  send_text(sock, "GET / HTTP/1.1\r\n");
  bool cut = false;
  // At most 40 rounds of 50 ms, 2 s in all; with the limit of 300 ms the cut is due after about
  // six.
  for (int i = 0; i < 40 && !cut; ++i) {
    std::this_thread::sleep_for(50ms);
    // A close by the other side may show in either of two ways: send() fails once the connection
    // is reset, or recv() returns 0. With nothing to read, the non-blocking recv() returns -1 and
    // the loop goes on; a byte of an answer is swallowed.
    cut = ::send(sock, "X", 1, MSG_NOSIGNAL) < 0;
    char byte;
    if (::recv(sock, &byte, 1, MSG_DONTWAIT) == 0)
      cut = true;
  }
  EXPECT_TRUE(cut);
  // Five times the limit leaves room for a busy machine, yet is less than the 2 s the loop can
  // last.
  EXPECT_LT(steady::now() - began, 1500ms);
  ::close(sock);
}

TEST_F(limited_server, AnIdleConnectionIsClosed)
{
  collector::http_limits limits;
  limits.keep_alive_idle = 200ms;
  start(limits);
  const int sock = connect_raw();
  const auto began = steady::now();
  EXPECT_EQ(read_all(sock), "");
  // read_all() also gives "" when its 5 s run out, so it is the time that proves the server closed
  // the connection.
  EXPECT_LT(steady::now() - began, 2s);
  ::close(sock);
}

// Each case runs a server of its own, fills two places from one address and looks at how a third
// connection is treated.
TEST_F(limited_server, ConnectionsBeyondTheLimitsAreAnswered503)
{
  struct limit_case {
    const char *what;
    // In each case one of the two is 2 and the other 100, so it is clear which limit refused the
    // third connection.
    std::size_t most, per_client;
    bool proxy; // 127.0.0.1 is a trusted proxy
    const char *third_from;
    bool third_served;
  };
  // On Linux the whole 127 network is loopback, so a connection can come from a second address
  // without any setup. Two connections from the first address use up that client's share of 2; one
  // from the second address is its client's first and is served. A trusted proxy is not held to
  // the share of one client, so its third is served too.
  const limit_case cases[] = {
      {"all connections", 2, 100, false, "127.0.0.2", false},
      {"one client's", 100, 2, false, "127.0.0.1", false},
      {"another client's", 100, 2, false, "127.0.0.2", true},
      {"a trusted proxy's", 100, 2, true, "127.0.0.1", true},
  };
  for (const limit_case &c : cases) {
    SCOPED_TRACE(c.what);
    collector::http_limits limits;
    limits.max_connections = c.most;
    limits.connections_per_client = c.per_client;
    collector::address_set proxies;
    if (c.proxy)
      proxies.add("127.0.0.1");
    start(limits, proxies);
    {
      // Two silent connections take the places.
      collector_test::raw_connection first(port, "127.0.0.1"), second(port, "127.0.0.1");
      // The server counts a connection only after accepting it. Without the wait, the third could
      // be counted before one of the first two and be served in its place.
      ASSERT_TRUE(eventually([&] { return server->open_connections() == 2; }));
      collector_test::raw_connection third(port, c.third_from);
      // Asks for the connection to be closed, so read_all() ends with the answer.
      third.send("GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
      const std::string answer = third.read_all();
      if (c.third_served) {
        // rfind() from position 0 can match only at the very start, which makes it a "starts
        // with".
        EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
      } else {
        EXPECT_EQ(answer.rfind("HTTP/1.1 503 Service Unavailable\r\n", 0), 0u) << answer;
        EXPECT_NE(answer.find("\r\nRetry-After: 1\r\n"), std::string::npos) << answer;
        EXPECT_NE(answer.find("\r\nX-Content-Type-Options: nosniff\r\n"), std::string::npos) << answer;
      }
    }
    // Once they are gone, requests are served again.
    ASSERT_TRUE(eventually([&] { return server->open_connections() == 0; }));
    const auto res = collector_test::http_client("127.0.0.1", port).get("/");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    // The next case calls start() again, which needs the listener joined.
    stop();
  }
}

// A failure inside the HTTP library ends the one connection, which the error log names; the
// server goes on.
TEST_F(limited_server, AFailureWritingAnAnswerEndsOnlyItsConnection)
{
  start(collector::http_limits{});
  collector_test::raw_connection failing(port);
  failing.send("GET /unwritable HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(failing.read_all(), "");
  EXPECT_TRUE(failing.closed());
  const auto res = collector_test::http_client("127.0.0.1", port).get("/");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  std::lock_guard<std::mutex> lock(errors_mutex);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("/unwritable"), std::string::npos) << errors[0];
}

// Of 320 places one network takes fewer than its 100 (its share shrinks as the places fill),
// and another network is still served.
TEST_F(limited_server, ANetworksShareShrinksWithThePlacesLeft)
{
  collector::http_limits limits;
  limits.max_connections = 320;
  limits.connections_per_client = 100;
  start(limits);
  std::vector<std::unique_ptr<collector_test::raw_connection>> held;
  std::string refused;
  while (refused.empty() && held.size() < 100) {
    held.push_back(std::make_unique<collector_test::raw_connection>(port, "127.0.0.1", 1));
    held.back()->send("GET / HTTP/1.1\r\nHost: x\r\n"); // never finished: the place stays taken
    ASSERT_TRUE(eventually([&] { return server->open_connections() >= held.size(); }));
    if (held.back()->answered_within(100))
      refused = held.back()->read_all();
  }
  EXPECT_EQ(refused.rfind("HTTP/1.1 503", 0), 0u) << held.size() << " taken";
  EXPECT_GE(held.size(), 16u);
  EXPECT_LT(held.size(), 30u);
  collector_test::raw_connection other(port, "127.0.0.2");
  other.send("GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(other.read_all().rfind("HTTP/1.1 200 OK", 0), 0u);
}

// Each case sends two requests at once on one connection. The second, a plain GET of "/", shows
// whether the connection was still usable after the stream.
TEST_F(limited_server, AStreamedBodyGoesOutPieceByPiece)
{
  start(collector::http_limits{});
  struct stream_case {
    const char *what;
    std::string request;
    const char *body; // what follows the head
    bool kept;        // the connection still serves a request after it
  };
  // A chunk is its size in hexadecimal, a line end, the data and a line end: "bb" goes out as
  // "2\r\nbb\r\n", and a chunk of size 0 ends the body. HTTP/1.0 has no chunks, so only the close
  // marks the end there. When the producer fails, the missing 0 chunk is how a client learns that
  // the body is incomplete.
  const stream_case cases[] = {
      {"HTTP/1.1: in chunks", "GET /pieces/all HTTP/1.1\r\nHost: x\r\n\r\n", "1\r\na\r\n2\r\nbb\r\n3\r\nccc\r\n0\r\n\r\n",
       true},
      {"HTTP/1.0: up to the end of the connection", "GET /pieces/all HTTP/1.0\r\n\r\n", "abbccc", false},
      {"HEAD: the head alone", "HEAD /pieces/all HTTP/1.1\r\nHost: x\r\n\r\n", "", true},
      {"a producer that fails: cut before the last chunk", "GET /pieces/failing HTTP/1.1\r\nHost: x\r\n\r\n",
       "1\r\na\r\n2\r\nbb\r\n", false},
  };
  for (const stream_case &c : cases) {
    SCOPED_TRACE(c.what);
    collector_test::raw_connection connection(port);
    connection.send(c.request + "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    const std::string answer = connection.read_all();
    // The first blank line ends the head of the first answer; the 4 added below skips it.
    const std::size_t body = answer.find("\r\n\r\n");
    ASSERT_NE(body, std::string::npos) << answer;
    EXPECT_EQ(answer.rfind(c.request.find("1.0") == std::string::npos ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.0 200 OK\r\n", 0),
              0u);
    const std::string after = answer.substr(body + 4);
    if (c.kept) {
      EXPECT_EQ(after.substr(0, std::strlen(c.body)), c.body);
      EXPECT_NE(after.find("HTTP/1.1 200 OK\r\n"), std::string::npos) << "the next request was not answered";
      EXPECT_EQ(after.substr(after.size() - 2), "ok");
    } else {
      // Equal as a whole, not just at the start: neither a last chunk nor an answer to the second
      // request may follow.
      EXPECT_EQ(after, c.body);
    }
  }
  // The failure, for the error log.
  std::lock_guard<std::mutex> lock(errors_mutex);
  // One case of the table fails, so exactly one message is expected, with the path asked for and
  // the text of the exception.
  EXPECT_EQ(errors, (std::vector<std::string>{"a streamed answer to /pieces/failing failed: the producer failed"}));
}

// The server has to keep the unsent rest of 8 MiB and go on when the client reads again, without
// losing its place in the connection.
TEST_F(limited_server, AnAnswerLargerThanTheSocketHoldsReachesAClientThatReadsLate)
{
  start(collector::http_limits{});
  const int sock = connect_raw();
  send_text(sock, "GET /large HTTP/1.1\r\nHost: x\r\n\r\nGET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  std::this_thread::sleep_for(300ms); // the buffers fill and the rest of the answer waits
  const std::string answer = read_all(sock);
  ::close(sock);
  const std::size_t body = answer.find("\r\n\r\n");
  ASSERT_NE(body, std::string::npos);
  EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  const std::string large = answer.substr(body + 4, 8 << 20);
  ASSERT_EQ(large.size(), std::size_t{8 << 20});
  // Counts the wrong bytes and checks once, since a check per byte would be over eight million of
  // them.
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < large.size(); ++i)
    wrong += large[i] != static_cast<char>('a' + i % 23);
  EXPECT_EQ(wrong, 0u);
  // The connection went on with the next request.
  const std::string after = answer.substr(body + 4 + large.size());
  EXPECT_EQ(after.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << after.substr(0, 200);
  EXPECT_EQ(after.substr(after.size() - 2), "ok");
}

// Narrows this thread to one CPU, asks for the figures, and puts the old mask back before checking
// them, so a failed check leaves nothing pinned for the tests that follow.
TEST(http_limits, ThreadsFollowTheCoresTheProcessMayUse)
{
  cpu_set_t before;
  ASSERT_EQ(::sched_getaffinity(0, sizeof before, &before), 0);
  int first = 0;
  // The first CPU allowed need not be number 0: with CPUs 4 to 7 allowed, this stops at 4. A
  // running thread has at least one, so the loop ends.
  while (!CPU_ISSET(first, &before))
    ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
  const std::size_t pinned = collector::http_limits::cores_allowed();
  const collector::http_limits limits = collector::http_limits::for_this_machine();
  ::sched_setaffinity(0, sizeof before, &before);
  EXPECT_EQ(pinned, 1u);
  // The expected number is that of the CPUs in the mask, which may be fewer than the machine has.
  EXPECT_EQ(collector::http_limits::cores_allowed(), static_cast<std::size_t>(CPU_COUNT(&before)));
  EXPECT_EQ(limits.workers, 4u); // the least, however few the cores
  EXPECT_EQ(limits.io_threads, 2u);
}

TEST_F(limited_server, AListeningSocketThatFailsEndsTheServerWithAFailure)
{
  start(collector::http_limits{});
  // Shut down under the server, the listening socket refuses every accept().
  bool found = false;
  // The entries are named after this process's open descriptors, the server's among them since it
  // runs in the same process. Those that are not sockets drop out when getsockname() fails.
  for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::atoi(entry.path().filename().c_str());
    sockaddr_in address{};
    socklen_t length = sizeof address;
    int listening = 0;
    socklen_t size = sizeof listening;
    // Accepted connections have the same local port as the listening socket; SO_ACCEPTCONN tells
    // them apart.
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0 && address.sin_family == AF_INET &&
        ntohs(address.sin_port) == port && ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 &&
        listening != 0) {
      // Shut down and not closed: the descriptor still belongs to the server, and its number
      // cannot be given to another file meanwhile.
      found = ::shutdown(fd, SHUT_RDWR) == 0;
      break;
    }
  }
  ASSERT_TRUE(found);
  collector_test::raw_connection poke(port); // wakes the accept, on kernels that wait for one
  // Nobody called the server's stop(), so this returns only if run() ended by itself. After it,
  // ran holds the final result.
  listener.join();
  EXPECT_EQ(ran, 0);
  // With no server left, TearDown() does not join the listener a second time, which would throw.
  server.reset();
}

TEST_F(limited_server, OversizedHeadersAndBodiesAreRefused)
{
  collector::http_limits limits;
  limits.body_bytes = 1000;
  limits.header_bytes = 2048;     // below the HTTP library's own limit of 8 KiB
  limits.keep_alive_idle = 300ms; // the connection is read to its end
  start(limits);
  const auto with_header_of = [](std::size_t bytes) {
    const std::string start = "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\nX-Long: ";
    return start + std::string(bytes - start.size() - 4, 'h') + "\r\n\r\n";
  };
  struct size_case {
    const char *what;
    std::string request;
    const char *answer_starts; // nullptr: anything but a success
  };
  const size_case cases[] = {
      {"a body at the limit",
       "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n" + std::string(1000, 'b'),
       "HTTP/1.1 200 OK"},
      {"a body over the limit",
       "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 1001\r\nConnection: close\r\n\r\n" + std::string(1001, 'b'),
       "HTTP/1.1 413"},
      {"a chunked body over the limit",
       "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n3e9\r\n" + std::string(1001, 'b') + "\r\n0\r\n\r\n",
       "HTTP/1.1 413"},
      {"a header at the limit", with_header_of(2048), "HTTP/1.1 200 OK"},
      {"a header one byte over the limit", with_header_of(2049), "HTTP/1.1 431"},
      {"headers past all the request's bytes",
       [] {
         std::string request = "GET / HTTP/1.1\r\nHost: x\r\n";
         for (int i = 0; i < 3000; ++i)
           request += "X-Many-" + std::to_string(i) + ": " + std::string(500, 'm') + "\r\n";
         return request + "\r\n";
       }(),
       nullptr},
      // Chunk lines and trailers are header text: without a bound, one line held the process's
      // memory, and one trailer field of 64 KiB threw out of the HTTP library.
      {"a chunk extension past the header limit",
       "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n1;e=" + std::string(1 << 20, 'e') +
           "\r\nb\r\n0\r\n\r\n",
       "HTTP/1.1 431"},
      {"chunk extensions that add up past the header limit",
       [] {
         std::string request = "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
         for (int i = 0; i < 400; ++i)
           request += "1;e=" + std::string(20, 'e') + "\r\nb\r\n";
         return request + "0\r\n\r\n";
       }(),
       "HTTP/1.1 431"},
      {"a trailer field of 64 KiB",
       "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nb\r\n0\r\nX-Trailer: " +
           std::string(65534, 't') + "\r\n\r\n",
       "HTTP/1.1 431"},
      {"a trailer within the limit",
       "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n1\r\nb\r\n0\r\n"
       "X-Trailer: t\r\n\r\n",
       "HTTP/1.1 200 OK"},
  };
  for (const size_case &c : cases) {
    SCOPED_TRACE(c.what);
    const int sock = connect_raw();
    send_text(sock, c.request);
    const std::string answer = read_all(sock);
    if (c.answer_starts != nullptr)
      EXPECT_EQ(answer.rfind(c.answer_starts, 0), 0u) << answer.substr(0, 80);
    else
      EXPECT_EQ(answer.find(" 200 OK"), std::string::npos) << answer.substr(0, 80);
    ::close(sock);
  }
}

// The bodies of routes that take more than the common limit are held against one bound while they
// are read and handled: beyond it a request is answered 503, never kept waiting without bound.
TEST_F(limited_server, LargeBodiesBeyondTheirBoundAreAnswered503)
{
  collector::http_limits limits;
  limits.body_bytes = 1000;
  limits.large_bodies_bytes = 5000;
  start(limits);
  const auto large = [](std::size_t bytes) {
    return "POST /large HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(bytes) + "\r\nConnection: close\r\n\r\n" +
           std::string(bytes, 'b');
  };
  const auto answer_to = [&](const std::string &request) {
    const int sock = connect_raw();
    send_text(sock, request);
    const std::string answer = read_all(sock);
    ::close(sock);
    return answer;
  };
  // 3,000 bytes held while its body has not come: the server says "100 Continue" only once it
  // holds them, so nothing else can take the bound first.
  const int slow = connect_raw();
  send_text(slow, "POST /large HTTP/1.1\r\nHost: x\r\nContent-Length: 3000\r\nExpect: 100-continue\r\n"
                  "Connection: close\r\n\r\n");
  std::string interim;
  char byte = 0;
  while (interim.find("\r\n\r\n") == std::string::npos && ::recv(slow, &byte, 1, 0) == 1)
    interim += byte;
  ASSERT_EQ(interim.rfind("HTTP/1.1 100 Continue", 0), 0u) << interim;
  std::string refused;
  ASSERT_TRUE(eventually([&] {
    refused = answer_to(large(3000));
    return refused.rfind("HTTP/1.1 503", 0) == 0;
  })) << refused.substr(0, 80);
  EXPECT_NE(refused.find("Retry-After: 1\r\n"), std::string::npos) << refused;
  struct body_case {
    const char *what;
    std::string request;
    const char *answer_starts;
  };
  const body_case cases[] = {
      {"chunks that grow past the bound",
       "POST /large HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n9c4\r\n" + std::string(2500, 'b') +
           "\r\n0\r\n\r\n",
       "HTTP/1.1 503"},
      {"a large body within what is left", large(1500), "HTTP/1.1 200 OK"},
      {"a common body, never held",
       "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n" + std::string(1000, 'b'),
       "HTTP/1.1 200 OK"},
  };
  // A refused body's bytes are given back as its connection ends, which may be just after its
  // client has read the answer: what fits is taken once they are.
  const auto taken_eventually = [&](const std::string &request) {
    std::string answer;
    EXPECT_TRUE(eventually([&] {
      answer = answer_to(request);
      return answer.rfind("HTTP/1.1 200 OK", 0) == 0;
    })) << answer.substr(0, 80);
    return answer;
  };
  for (const body_case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string answer =
        std::string_view(c.answer_starts) == "HTTP/1.1 200 OK" ? taken_eventually(c.request) : answer_to(c.request);
    EXPECT_EQ(answer.rfind(c.answer_starts, 0), 0u) << answer.substr(0, 80);
  }
  send_text(slow, std::string(3000, 'b'));
  const std::string answer = read_all(slow);
  ::close(slow);
  EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK", 0), 0u) << answer.substr(0, 80);
  EXPECT_NE(answer.find("\r\n\r\n3000"), std::string::npos);
  // Handled, it is given back.
  taken_eventually(large(3000));
  taken_eventually(large(4000));
}

} // namespace
