/*
 * Runs cpp-httplib's request handling on a fixed set of threads, with limits on time, bytes and
 * open connections. The library's accepting thread hands a connection to connection_queue, and a
 * worker then stays with it in process_and_close_socket() until it closes. There the requests are
 * read one after another through a single deadline_stream, whose begin_request() has to come
 * before each of them. A connection beyond the limit is instead run on the accepting thread
 * itself, and the thread-local turning_away tells process_and_close_socket() to send a 503 and
 * close.
 */
#include "http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace collector {
namespace {

using clock = std::chrono::steady_clock;

// Set while the accepting thread hands over a connection beyond the limit.
thread_local bool turning_away = false;

// Waits until sock is ready for `events` or the deadline passes.
bool wait_until(int sock, short events, clock::time_point deadline)
{
  // The time left is worked out anew on each pass, so an interrupted poll or a slice of 60 seconds
  // does not move the deadline. The slice also keeps the value within poll's int. A hangup or
  // socket error counts as ready, so that the caller's recv or send finds out which it was.
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
    if (left <= 0)
      return false;
    pollfd p{sock, events, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000 * 60)));
    if (ready > 0)
      return (p.revents & (events | POLLHUP | POLLERR)) != 0;
    if (ready < 0 && errno != EINTR)
      return false;
  }
}

void address_of(int sock, bool peer, std::string &ip, int &port)
{
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  const int got = peer ? ::getpeername(sock, reinterpret_cast<sockaddr *>(&address), &length)
                       : ::getsockname(sock, reinterpret_cast<sockaddr *>(&address), &length);
  // On failure ip and port keep what the caller put in them.
  if (got != 0)
    return;
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto *v4 = reinterpret_cast<const sockaddr_in *>(&address);
    ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    port = ntohs(v4->sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(&address);
    ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    port = ntohs(v6->sin6_port);
  }
  ip = text;
}

// A connection whose every read and write ends at the request's deadline, and which gives a
// request no more than its share of bytes.
class deadline_stream : public httplib::Stream {
public:
  deadline_stream(int sock, const http_limits &limits) : sock_(sock), limits_(limits) {}

  // Has to be called before the first read: until then the deadline is the moment of construction,
  // already passed. Bytes of this request that came in with the one before were counted there.
  void begin_request()
  {
    deadline_ = clock::now() + limits_.request_time;
    read_ = 0;
  }
  bool has_buffered() const { return begin_ < end_; }

  // Buffered bytes have left the socket, so poll alone would miss them.
  bool is_readable() const override { return has_buffered() || wait_until(sock_, POLLIN, deadline_); }
  bool is_writable() const override { return wait_until(sock_, POLLOUT, deadline_); }

  ssize_t read(char *ptr, size_t size) override
  {
    if (!has_buffered()) {
      // The share is checked before receiving, so it can be exceeded by less than one buffer. With
      // the default limits it is 16 KB + 80 KB + 1 MB, or 1,146,880 bytes.
      if (read_ >= limits_.request_bytes() || !wait_until(sock_, POLLIN, deadline_))
        return -1;
      ssize_t got;
      do
        got = ::recv(sock_, buffer_, sizeof buffer_, 0);
      while (got < 0 && errno == EINTR);
      if (got <= 0)
        return got < 0 ? -1 : 0;
      begin_ = 0;
      end_ = static_cast<std::size_t>(got);
      read_ += end_;
    }
    // Hands out what is buffered without waiting for more: asked for 100 bytes with 30 left, it
    // returns 30 and the caller has to read again.
    const std::size_t n = std::min(size, end_ - begin_);
    std::memcpy(ptr, buffer_ + begin_, n);
    begin_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char *ptr, size_t size) override
  {
    if (!is_writable())
      return -1;
    ssize_t sent;
    do
      sent = ::send(sock_, ptr, size, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    // May be less than size; the caller sends the rest, under the same deadline.
    return sent;
  }

  void get_remote_ip_and_port(std::string &ip, int &port) const override { address_of(sock_, true, ip, port); }
  void get_local_ip_and_port(std::string &ip, int &port) const override { address_of(sock_, false, ip, port); }
  socket_t socket() const override { return sock_; }

private:
  int sock_;
  const http_limits &limits_;
  clock::time_point deadline_ = clock::now();
  std::size_t read_ = 0;
  char buffer_[8192];
  std::size_t begin_ = 0, end_ = 0;
};

// A fixed set of workers and a bounded number of connections open at once.
class connection_queue : public httplib::TaskQueue {
public:
  connection_queue(std::size_t workers, std::size_t max_connections) : max_(max_connections)
  {
    for (std::size_t i = 0; i < workers; ++i)
      threads_.emplace_back([this] { work(); });
  }

  void enqueue(std::function<void()> fn) override
  {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Waiting and running connections both count: with 32 workers and a limit of 1024, 32
      // running and 992 waiting fill it.
      if (jobs_.size() + running_ < max_) {
        jobs_.push_back(std::move(fn));
        ready_.notify_one();
        return;
      }
    }
    // Runs after the lock is released, so that workers can go on taking and finishing jobs
    // meanwhile.
    turning_away = true;
    fn();
    turning_away = false;
  }

  void shutdown() override
  {
    {
      // Set under the mutex, or a worker that has just found nothing to do could miss the
      // notification and sleep on, and join() would not return.
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    ready_.notify_all();
    for (std::thread &t : threads_)
      t.join();
  }

private:
  std::size_t max_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  std::size_t running_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;

  void work()
  {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty())
          return; // stopping, and every waiting connection served
        job = std::move(jobs_.front());
        jobs_.pop_front();
        // Counted under the same lock as the removal, so enqueue() does not see the connection
        // missing from both numbers.
        ++running_;
      }
      job();
      std::lock_guard<std::mutex> lock(mutex_);
      --running_;
    }
  }
};

} // namespace

http_server::http_server(const http_limits &limits) : limits_(limits)
{
  new_task_queue = [this] { return new connection_queue(limits_.workers, limits_.max_connections); };
  set_payload_max_length(limits_.body_bytes);
  // What the answers' Keep-Alive header announces.
  set_keep_alive_max_count(limits_.requests_per_connection);
  // Cut to whole seconds: 5,999 ms would be announced as 5, while process_and_close_socket() waits
  // by the exact value.
  set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(limits_.keep_alive_idle).count());
  set_socket_options([](socket_t sock) {
    // Lets a restarted server bind its port while old connections still linger in TIME_WAIT.
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
}

int http_server::bind(const std::string &host, int port)
{
  const int bound = port == 0 ? bind_to_any_port(host) : (bind_to_port(host, port) ? port : -1);
  // The library listens with a backlog of 5; clients that connect together should not be dropped.
  if (bound > 0)
    ::listen(svr_sock_, SOMAXCONN);
  return bound;
}

bool http_server::process_and_close_socket(socket_t sock)
{
  if (turning_away) {
    // Sent without waiting, because this is the accepting thread and a slow client would hold up
    // new connections.
    static constexpr char busy[] =
        "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\nRetry-After: 1\r\n\r\n";
    ::send(sock, busy, sizeof busy - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
  } else {
    int yes = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    // One stream for the whole connection: its buffer may already hold the start of the next
    // request.
    deadline_stream stream(sock, limits_);
    for (std::size_t served = 0; served < limits_.requests_per_connection; ++served) {
      // Idle between requests, looking now and then whether the server is stopping.
      const auto idle_end = clock::now() + limits_.keep_alive_idle;
      bool ready = stream.has_buffered();
      // Looked at once even when stopping: a request already sent is still answered.
      for (bool first = true; !ready && (first || !stopping()) && clock::now() < idle_end; first = false)
        ready = wait_until(sock, POLLIN, std::min(idle_end, clock::now() + std::chrono::milliseconds(100)));
      if (!ready)
        break;
      // The request's time starts here, once it has bytes to read, so idle waiting does not use it
      // up.
      stream.begin_request();
      // Decided before the request is processed, so that its answer can announce the close. With
      // 1000 requests per connection, the one with served at 999 is the last.
      const bool last = served + 1 == limits_.requests_per_connection || stopping();
      bool closed = false;
      if (!process_request(stream, last, closed, [](httplib::Request &) {}) || closed || last)
        break;
    }
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return true;
}

} // namespace collector
