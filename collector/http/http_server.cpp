#include "http_server.h"

#include <utility> // before Asio, whose coroutine header needs std::exchange

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace collector {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using clock = std::chrono::steady_clock;
using error_code = boost::system::error_code;
using request_parser = http::request_parser<http::string_body>;

std::string_view view(beast::string_view text) { return {text.data(), text.size()}; }

bool is_token_char(unsigned char c)
{
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// What the parser lets through and a strict reading does not: a bare CR or LF, a NUL or another
// control character, a folded line, a field line without a colon or with anything but a name
// before it. `block` is the request line and the field lines, up to the blank line.
bool sound_header_block(std::string_view block)
{
  bool request_line = true;
  while (!block.empty()) {
    const std::size_t end = block.find("\r\n");
    if (end == std::string_view::npos)
      return false;
    const std::string_view line = block.substr(0, end);
    block.remove_prefix(end + 2);
    for (const char c : line) {
      const auto u = static_cast<unsigned char>(c);
      if ((u < 0x20 && c != '\t') || u == 0x7f)
        return false;
    }
    if (request_line) {
      request_line = false;
      continue;
    }
    if (line.empty())
      return block.empty();
    const std::size_t colon = line.find(':');
    if (colon == 0 || colon == std::string_view::npos)
      return false; // also a folded line, which starts with a blank
    for (std::size_t i = 0; i < colon; ++i)
      if (!is_token_char(static_cast<unsigned char>(line[i])))
        return false;
  }
  return false;
}

// 505 for a well-formed request line of another HTTP version, else 400.
int version_refusal(const error_code &ec, std::string_view block)
{
  const std::string_view line = block.substr(0, block.find("\r\n"));
  const auto digit = [&](std::size_t from_end) {
    return line.size() >= from_end && line[line.size() - from_end] >= '0' && line[line.size() - from_end] <= '9';
  };
  const bool other_version = ec == http::error::bad_version && line.size() > 9 &&
                             line.substr(line.size() - 9, 6) == " HTTP/" && digit(3) && line[line.size() - 2] == '.' &&
                             digit(1);
  return other_version ? 505 : 400;
}

// 0 when the parsed head may be served, else the status that refuses it.
int head_refusal(const request_parser::value_type &head)
{
  if (head.version() != 10 && head.version() != 11)
    return 505;
  const std::size_t hosts = head.count(http::field::host);
  if (hosts > 1 || (head.version() == 11 && hosts == 0))
    return 400;
  const std::size_t codings = head.count(http::field::transfer_encoding);
  if (codings > 0) {
    // Beside a length, or in HTTP/1.0, it is how requests are smuggled.
    if (head.count(http::field::content_length) > 0 || head.version() == 10)
      return 400;
    std::string_view coding = view(head[http::field::transfer_encoding]);
    while (!coding.empty() && (coding.back() == ' ' || coding.back() == '\t'))
      coding.remove_suffix(1);
    if (codings > 1 || !equal_ignoring_case(coding, "chunked"))
      return 501;
  }
  return 0;
}

// The path and query of an origin-form or absolute-form target; false for any other form.
bool split_target(std::string_view target, std::string &path, std::string &query)
{
  for (const std::string_view scheme : {"http://", "https://"})
    if (target.size() > scheme.size() && equal_ignoring_case(target.substr(0, scheme.size()), scheme)) {
      const std::size_t slash = target.find('/', scheme.size());
      target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
    }
  if (target.empty() || target.front() != '/')
    return false;
  const std::size_t mark = target.find('?');
  // Kept encoded, so that an encoded '/' is told from a separator; a malformed escape is refused.
  path = std::string(target.substr(0, mark));
  if (!percent_decode(path, false))
    return false;
  query = mark == std::string_view::npos ? std::string() : std::string(target.substr(mark + 1));
  return true;
}

// The client a trusted proxy names: the last address of X-Forwarded-For that no trusted proxy
// has, read from the end; nullopt when an entry read is not a plain address (a port, brackets),
// which would otherwise leave the proxy itself as the client.
std::optional<std::string> forwarded_client(const http_request &request, const address_set &trusted,
                                            const std::string &peer)
{
  std::string list;
  for (const http_header &h : request.headers)
    if (equal_ignoring_case(h.name, "X-Forwarded-For"))
      list += (list.empty() ? "" : ",") + h.value;
  std::string client = peer;
  std::string_view rest = list;
  while (!rest.empty()) {
    const std::size_t comma = rest.rfind(',');
    std::string_view entry = comma == std::string_view::npos ? rest : rest.substr(comma + 1);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(0, comma);
    while (!entry.empty() && (entry.front() == ' ' || entry.front() == '\t'))
      entry.remove_prefix(1);
    while (!entry.empty() && (entry.back() == ' ' || entry.back() == '\t'))
      entry.remove_suffix(1);
    if (!address_set::parse(entry))
      return std::nullopt;
    client = std::string(entry);
    if (!trusted.contains(entry))
      break;
  }
  return client;
}

// Made once a second per thread: formatting the time takes the C library's time-zone lock.
const std::string &http_date()
{
  thread_local std::time_t made_at = -1;
  thread_local std::string text;
  const std::time_t now = std::time(nullptr);
  if (now != made_at) {
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    char formatted[40];
    text.assign(formatted, std::strftime(formatted, sizeof formatted, "%a, %d %b %Y %H:%M:%S GMT", &parts));
    made_at = now;
  }
  return text;
}

// Failures of accept() that say the system is short of something for now, not that the
// listening socket is broken.
bool passing_accept_failure(const error_code &ec)
{
  switch (ec.value()) {
  case EMFILE:
  case ENFILE:
  case ENOBUFS:
  case ENOMEM:
  case ECONNABORTED:
  case EINTR:
  case EPROTO:
  case EPERM:
  case ENETDOWN:
  case ENOPROTOOPT:
  case EHOSTDOWN:
  case ENONET:
  case EHOSTUNREACH:
  case EOPNOTSUPP:
  case ENETUNREACH:
  case ETIMEDOUT: return true;
  default: return false;
  }
}

class session;

// A network may hold a sixteenth of the free connections, and never fewer than 16.
constexpr std::size_t free_per_network_share = 16;
constexpr std::size_t least_network_share = 16;

} // namespace

struct http_server::impl {
  impl(const http_limits &l, const router &r)
      : limits(l), routes(r), io(static_cast<int>(l.io_threads)), acceptor(io), retry_accept(io), workers(l.workers),
        write_workers(l.write_workers)
  {
  }

  http_limits limits;
  const router &routes;
  net::io_context io;
  tcp::acceptor acceptor;
  net::steady_timer retry_accept;
  net::thread_pool workers, write_workers;
  std::atomic<bool> stopping{false};
  std::atomic<bool> failed{false};
  std::atomic<std::size_t> large_bodies{0}; // bytes held of limits.large_bodies_bytes
  http_server::served_observer observer;
  std::function<void(const std::string &)> error_observer;
  address_set trusted_proxies;

  std::mutex mutex; // guards what follows
  std::size_t open = 0;
  std::unordered_map<std::string, std::size_t> per_network; // open connections by address_set::network_of
  std::unordered_map<session *, std::weak_ptr<session>> sessions;

  void accept();
  void on_accept(error_code ec, tcp::socket socket);
  // Counts the connection against the limits and starts its session, which answers 503 when over.
  void admit(tcp::socket socket);
  void shut_down();
  // Runs the event loop on this thread until it ends. A failure that escapes a connection's
  // handler (the HTTP library throws on what it cannot hold) ends that connection, whose handler
  // held the last reference to it, not the process.
  void run_loop();
  void report(const std::string &message) const
  {
    if (error_observer)
      error_observer(message);
  }
};

namespace {

// One connection: reads a request within its deadlines, has a worker answer it, writes the
// answer, and so on until the connection is to close. Everything it does runs on its strand.
class session : public std::enable_shared_from_this<session> {
public:
  session(http_server::impl &server, tcp::socket socket, std::string client)
      : server_(server), limits_(server.limits), stream_(std::move(socket)),
        buffer_(server.limits.header_bytes + unparsed_slack), client_(std::move(client))
  {
  }

  ~session()
  {
    release_body();
    std::lock_guard<std::mutex> lock(server_.mutex);
    --server_.open;
    server_.sessions.erase(this);
    const auto found = server_.per_network.find(address_set::network_of(client_));
    if (--found->second == 0)
      server_.per_network.erase(found);
  }

  void start(bool refused)
  {
    {
      std::lock_guard<std::mutex> lock(server_.mutex);
      server_.sessions.emplace(this, weak_from_this());
    }
    net::dispatch(stream_.get_executor(), [self = shared_from_this(), refused] {
      beast::error_code ignored;
      self->stream_.socket().set_option(tcp::no_delay(true), ignored);
      self->stream_.socket().non_blocking(true, ignored); // for the direct writes; asynchronous ones ignore it
      self->request_.client = self->client_;
      if (refused)
        self->refuse_connection();
      else
        self->wait_for_request();
    });
  }

  // The server stops: a connection that waits for its next request closes now, unless that
  // request's first bytes are already there; one that has not asked anything yet is answered 503
  // (on_first_bytes), since its client may be sending its request now.
  void stop()
  {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] {
      error_code ec;
      if (self->idle_ && (self->stream_.socket().available(ec) == 0 || ec))
        self->stream_.cancel();
    });
  }

private:
  // What the buffer holds beyond the header limit: one read's worth. The parser takes a body as it
  // comes, so what waits in the buffer is a chunk's line, the trailer or the next request's head,
  // each held to the header limit with it (the HTTP library bounds none of them).
  static constexpr std::size_t unparsed_slack = 4096;

  http_server::impl &server_;
  const http_limits &limits_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::size_t head_bytes_ = 0; // of the request being read: its header, then its chunks' extensions
  std::function<void(std::uint64_t, beast::string_view, error_code &)> count_chunk_extensions_ =
      [this](std::uint64_t, beast::string_view extensions, error_code &ec) {
        head_bytes_ += extensions.size();
        if (head_bytes_ > limits_.header_bytes)
          ec = http::error::header_limit;
      };
  std::string client_;
  bool idle_ = false;
  std::size_t served_ = 0;
  std::size_t searched_ = 0; // of buffer_, for the blank line that ends the header
  clock::time_point began_, header_deadline_, deadline_;
  int status_ = 0;          // of the answer being written
  std::size_t written_ = 0; // bytes of it
  std::optional<request_parser> parser_;
  http_request request_;
  std::optional<http::response<http::string_body>> answer_;
  std::optional<http::response_serializer<http::string_body>> serializer_;
  std::optional<http::response<http::empty_body>> stream_head_;
  std::optional<http::response_serializer<http::empty_body>> stream_serializer_;
  body_producer producer_;
  std::string piece_;
  bool large_body_ = false;   // the route takes more than the common body limit
  std::size_t held_body_ = 0; // bytes of the server's large_bodies, until the body is gone

  // 503 before any request is read: over a limit, or the server stops.
  void refuse_connection()
  {
    began_ = clock::now();
    deadline_ = began_ + limits_.request_time;
    refuse_busy();
  }

  void refuse_busy()
  {
    http_answer busy = server_.routes.refuse(request_, 503);
    busy.set_header("Retry-After", "1");
    send(std::move(busy), false);
  }

  // Holds `bytes` of a large body against the server's bound, all or nothing.
  bool hold_body(std::size_t bytes)
  {
    if (bytes <= held_body_)
      return true;
    const std::size_t more = bytes - held_body_;
    std::size_t held = server_.large_bodies.load();
    do
      if (held + more > limits_.large_bodies_bytes)
        return false;
    while (!server_.large_bodies.compare_exchange_weak(held, held + more));
    held_body_ = bytes;
    return true;
  }

  void release_body()
  {
    server_.large_bodies -= held_body_;
    held_body_ = 0;
  }

  void wait_for_request()
  {
    if (buffer_.size() > 0)
      return begin_request(); // pipelined: begun before any stop
    if (server_.stopping)
      return served_ == 0 ? refuse_connection() : close(false);
    buffer_.shrink_to_fit(); // an idle connection keeps no buffer
    idle_ = true;
    stream_.expires_after(limits_.keep_alive_idle);
    stream_.async_read_some(buffer_.prepare(1024),
                            [self = shared_from_this()](error_code ec, std::size_t n) { self->on_first_bytes(ec, n); });
  }

  void on_first_bytes(error_code ec, std::size_t n)
  {
    idle_ = false;
    if (ec == net::error::operation_aborted && server_.stopping && served_ == 0)
      return refuse_connection();
    if (ec)
      return close(false);
    buffer_.commit(n);
    begin_request();
  }

  void begin_request()
  {
    began_ = clock::now();
    header_deadline_ = began_ + limits_.header_time;
    deadline_ = began_ + limits_.request_time;
    request_ = http_request{};
    request_.client = client_;
    searched_ = 0;
    read_header();
  }

  void read_header()
  {
    // Blank lines before a request are allowed, and left over by some clients after a body.
    const auto *data = static_cast<const char *>(buffer_.data().data());
    std::size_t blank = 0;
    while (blank + 1 < buffer_.size() && data[blank] == '\r' && data[blank + 1] == '\n')
      blank += 2;
    if (blank > 0) {
      buffer_.consume(blank);
      searched_ = 0;
    }
    const std::string_view seen(static_cast<const char *>(buffer_.data().data()), buffer_.size());
    const std::size_t end = seen.find("\r\n\r\n", searched_ >= 3 ? searched_ - 3 : 0);
    // A line ended by LF alone would leave the blank line unfound until the deadline.
    for (std::size_t i = searched_; i < std::min(end, seen.size()); ++i)
      if (seen[i] == '\n' && (i == 0 || seen[i - 1] != '\r'))
        return refuse(400);
    if (end != std::string_view::npos)
      return end + 4 > limits_.header_bytes ? refuse(431) : on_header(seen.substr(0, end + 4));
    searched_ = seen.size();
    if (seen.size() >= limits_.header_bytes)
      return refuse(431);
    stream_.expires_at(std::min(header_deadline_, deadline_));
    stream_.async_read_some(buffer_.prepare(std::min<std::size_t>(4096, limits_.header_bytes - seen.size() + 3)),
                            [self = shared_from_this()](error_code ec, std::size_t n) {
                              if (ec)
                                return self->close(false);
                              self->buffer_.commit(n);
                              self->read_header();
                            });
  }

  // The limit of the route the request line names (korvanis runs take more than reports).
  std::size_t body_limit(std::string_view block) const
  {
    const std::string_view line = block.substr(0, block.find("\r\n"));
    const std::size_t space = line.find(' ');
    const std::size_t second = line.find(' ', space == std::string_view::npos ? line.size() : space + 1);
    std::string path, query;
    if (space == std::string_view::npos || second == std::string_view::npos ||
        !split_target(line.substr(space + 1, second - space - 1), path, query))
      return limits_.body_bytes;
    return server_.routes.body_limit(line.substr(0, space), path, limits_.body_bytes);
  }

  void on_header(std::string_view block)
  {
    if (!sound_header_block(block))
      return refuse(400);
    parser_.emplace();
    parser_->eager(false);
    parser_->header_limit(static_cast<std::uint32_t>(block.size()));
    const std::size_t most_body = body_limit(block);
    large_body_ = most_body > limits_.body_bytes;
    parser_->body_limit(most_body);
    head_bytes_ = block.size();
    parser_->on_chunk_header(count_chunk_extensions_);
    error_code ec;
    parser_->put(net::buffer(block.data(), block.size()), ec);
    buffer_.consume(block.size());
    // A body over the limit is found once the whole head is read, just before it counts as done.
    if (!parser_->is_header_done() && ec != http::error::body_limit)
      return refuse(version_refusal(ec, block));
    // Known before anything else is refused, so that the refusal is worded for its path.
    const request_parser::value_type &head = parser_->get();
    request_.method = std::string(view(head.method_string()));
    request_.target = std::string(view(head.target()));
    request_.version = static_cast<int>(head.version());
    for (const auto &field : head)
      request_.headers.push_back({std::string(view(field.name_string())), std::string(view(field.value()))});
    bool well_formed = split_target(request_.target, request_.path, request_.query);
    if (server_.trusted_proxies.contains(client_)) {
      const std::optional<std::string> forwarded = forwarded_client(request_, server_.trusted_proxies, client_);
      well_formed = well_formed && forwarded;
      request_.client = forwarded.value_or(client_);
    }
    if (ec)
      return refuse(ec == http::error::body_limit ? 413 : version_refusal(ec, block));
    if (const int status = head_refusal(head))
      return refuse(status);
    if (!well_formed)
      return refuse(400);
    if (parser_->is_done())
      return dispatch();
    // Held before the body is asked for: its length, or for chunks what has come (read_body).
    if (large_body_ && !hold_body(parser_->content_length().value_or(0)))
      return refuse_busy();
    if (equal_ignoring_case(request_.header("Expect"), "100-continue")) {
      answer_.emplace(http::status::continue_, head.version());
      stream_.expires_at(deadline_);
      return http::async_write(stream_, *answer_, [self = shared_from_this()](error_code ec, std::size_t) {
        if (ec)
          return self->close(false);
        self->read_body();
      });
    }
    read_body();
  }

  void read_body()
  {
    stream_.expires_at(deadline_);
    if (!large_body_)
      return http::async_read(stream_, buffer_, *parser_,
                              [self = shared_from_this()](error_code ec, std::size_t) { self->on_body(ec); });
    // A piece at a time, the memory the body takes held as it grows.
    http::async_read_some(stream_, buffer_, *parser_, [self = shared_from_this()](error_code ec, std::size_t) {
      if (!ec && !self->hold_body(self->parser_->get().body().capacity()))
        return self->refuse_busy();
      if (!ec && !self->parser_->is_done())
        return self->read_body();
      self->on_body(ec);
    });
  }

  void on_body(error_code ec)
  {
    if (ec == http::error::body_limit)
      return refuse(413);
    if (ec == http::error::header_limit || ec == http::error::buffer_overflow)
      return refuse(431);
    if (ec == beast::error::timeout || ec == http::error::end_of_stream || ec == net::error::eof ||
        ec == net::error::connection_reset)
      return close(false);
    if (ec)
      return refuse(400);
    dispatch();
  }

  void dispatch()
  {
    request_.body = std::move(parser_->get().body());
    request_.answer_by = deadline_;
    const bool keep_alive = parser_->get().keep_alive();
    parser_.reset();
    // The worker writes the answer itself: no hop back to an I/O thread before the client has it.
    // What stores (a POST) may wait for the database's writer, so it has workers of its own: a
    // stuck write never holds one that pages need.
    net::thread_pool &pool = request_.method == "POST" ? server_.write_workers : server_.workers;
    net::post(pool, [self = shared_from_this(), keep_alive, work = net::make_work_guard(stream_.get_executor())]() mutable {
      try {
        http_answer answer = self->server_.routes.handle(self->request_);
        std::string().swap(self->request_.body);
        self->release_body();
        self->send(std::move(answer), keep_alive);
      } catch (const std::exception &e) {
        self->server_.report("a request to " + self->request_.target + " failed: " + e.what());
        net::dispatch(self->stream_.get_executor(), [self] { self->close(false); });
      }
    });
  }

  void refuse(int status) { send(server_.routes.refuse(request_, status), false); }

  // On the strand, or on the worker that holds the connection while no operation is pending on it.
  void send(http_answer answer, bool keep_alive)
  {
    keep_alive =
        keep_alive && answer.status < 400 && !server_.stopping && served_ + 1 < limits_.requests_per_connection;
    const unsigned version = request_.version == 10 ? 10 : 11;
    status_ = answer.status;
    written_ = 0;
    if (answer.stream)
      return net::dispatch(stream_.get_executor(),
                           [self = shared_from_this(), answer = std::move(answer), keep_alive, version]() mutable {
                             self->send_stream(std::move(answer), keep_alive, version);
                           });
    answer_.emplace(static_cast<http::status>(answer.status), version);
    fill_head(*answer_, answer);
    answer_->keep_alive(keep_alive);
    answer_->body() = std::move(answer.body);
    // A 304 has no content, and the length of the content it stands for is not known here.
    if (answer.status != 304)
      answer_->prepare_payload();
    if (request_.method == "HEAD")
      answer_->body().clear(); // the length stays that of the body left out
    serializer_.emplace(*answer_);
    // Most answers fit in the socket's buffer: written now, without waiting for the strand. The
    // socket is non-blocking, so a full buffer only leaves the rest to the asynchronous write.
    error_code ec;
    while (!ec && !serializer_->is_done())
      written_ += http::write_some(stream_.socket(), *serializer_, ec);
    net::dispatch(stream_.get_executor(), [self = shared_from_this(), keep_alive, ec] {
      if (ec && ec != net::error::would_block)
        return self->end_answer(false);
      if (self->serializer_->is_done())
        return self->end_answer(keep_alive);
      self->stream_.expires_at(self->deadline_);
      http::async_write(self->stream_, *self->serializer_, [self, keep_alive](error_code ec, std::size_t n) {
        self->written_ += n;
        self->end_answer(!ec && keep_alive);
      });
    });
  }

  void end_answer(bool keep_alive)
  {
    serializer_.reset();
    answer_.reset();
    after_answer(keep_alive);
  }

  template <class message> void fill_head(message &m, const http_answer &answer)
  {
    for (const http_header &h : server_.routes.common_headers())
      if (answer.header(h.name).empty())
        m.insert(h.name, h.value);
    for (const http_header &h : answer.headers)
      m.insert(h.name, h.value);
    m.set(http::field::date, http_date());
  }

  // Chunk by chunk in HTTP/1.1; HTTP/1.0 has no chunks, so its body ends with the connection.
  // Each write has the request's time, not the whole body: a long download is not cut.
  void send_stream(http_answer answer, bool keep_alive, unsigned version)
  {
    stream_head_.emplace(static_cast<http::status>(answer.status), version);
    fill_head(*stream_head_, answer);
    keep_alive = keep_alive && version == 11;
    stream_head_->keep_alive(keep_alive);
    if (version == 11)
      stream_head_->chunked(true);
    producer_ = std::move(answer.stream);
    stream_serializer_.emplace(*stream_head_);
    stream_.expires_after(limits_.request_time);
    http::async_write_header(stream_, *stream_serializer_,
                             [self = shared_from_this(), keep_alive](error_code ec, std::size_t n) {
                               self->written_ += n;
                               if (ec || self->request_.method == "HEAD")
                                 return self->end_stream(!ec && keep_alive);
                               self->produce(keep_alive);
                             });
  }

  void produce(bool keep_alive)
  {
    net::post(server_.workers, [self = shared_from_this(), keep_alive,
                                work = net::make_work_guard(stream_.get_executor())]() mutable {
      std::string piece;
      bool more = false, failed = false;
      try {
        more = self->producer_(piece);
      } catch (const std::exception &e) {
        failed = true;
        self->server_.report("a streamed answer to " + self->request_.target + " failed: " + e.what());
      }
      net::post(self->stream_.get_executor(), [self, keep_alive, more, failed, piece = std::move(piece)]() mutable {
        self->write_piece(std::move(piece), more, failed, keep_alive);
      });
    });
  }

  void write_piece(std::string piece, bool more, bool failed, bool keep_alive)
  {
    if (failed)
      return end_stream(false); // cut short without the last chunk: the client sees the body is incomplete
    piece_ = std::move(piece);
    const bool chunked = stream_head_->chunked();
    auto written = [self = shared_from_this(), more, keep_alive](error_code ec, std::size_t n) {
      self->written_ += n;
      if (ec)
        return self->end_stream(false);
      if (more)
        return self->produce(keep_alive);
      if (!self->stream_head_->chunked())
        return self->end_stream(false);
      self->stream_.expires_after(self->limits_.request_time);
      net::async_write(self->stream_, http::make_chunk_last(), [self, keep_alive](error_code ec, std::size_t n) {
        self->written_ += n;
        self->end_stream(!ec && keep_alive);
      });
    };
    stream_.expires_after(limits_.request_time);
    if (piece_.empty())
      return written(error_code{}, 0);
    if (chunked)
      net::async_write(stream_, http::make_chunk(net::buffer(piece_)), std::move(written));
    else
      net::async_write(stream_, net::buffer(piece_), std::move(written));
  }

  void end_stream(bool keep_alive)
  {
    stream_serializer_.reset();
    stream_head_.reset();
    producer_ = nullptr;
    piece_.clear();
    after_answer(keep_alive);
  }

  void after_answer(bool keep_alive)
  {
    ++served_;
    if (server_.observer)
      server_.observer(request_, status_, written_,
                       std::chrono::duration_cast<std::chrono::microseconds>(clock::now() - began_));
    if (keep_alive)
      return wait_for_request();
    close(true);
  }

  // With `linger`, half-closes, then reads and drops what the client still sends for a moment,
  // so that a client still sending a refused body reads its answer rather than a reset.
  void close(bool linger)
  {
    error_code ignored;
    if (!linger)
      return stream_.close();
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    buffer_.clear();
    stream_.expires_after(limits_.closing_time);
    drain();
  }

  void drain()
  {
    stream_.async_read_some(buffer_.prepare(4096), [self = shared_from_this()](error_code ec, std::size_t) {
      if (!ec)
        return self->drain();
      self->stream_.close();
    });
  }
};

} // namespace

void http_server::impl::accept()
{
  acceptor.async_accept(net::make_strand(io),
                        [this](error_code ec, tcp::socket socket) { on_accept(ec, std::move(socket)); });
}

void http_server::impl::run_loop()
{
  for (;;) {
    try {
      io.run();
      return;
    } catch (const std::exception &e) {
      report(std::string("a connection ended on an error: ") + e.what());
    }
  }
}

void http_server::impl::on_accept(error_code ec, tcp::socket socket)
{
  if (ec && stopping)
    return;
  if (ec) {
    if (!passing_accept_failure(ec)) {
      failed = true;
      return shut_down();
    }
    retry_accept.expires_after(std::chrono::milliseconds(100));
    return retry_accept.async_wait([this](error_code) { accept(); });
  }
  admit(std::move(socket));
  if (!stopping)
    accept();
}

void http_server::impl::admit(tcp::socket socket)
{
  error_code address_error;
  const tcp::endpoint peer = socket.remote_endpoint(address_error);
  std::string client = address_error ? std::string() : peer.address().to_string();
  bool refused = false;
  {
    std::lock_guard<std::mutex> lock(mutex);
    std::size_t &from_client = per_network[address_set::network_of(client)];
    // A network's share shrinks with what is left free, so that a few networks cannot take the
    // whole ceiling between them while a newcomer still finds a place.
    const std::size_t free = limits.max_connections - std::min(open, limits.max_connections);
    const std::size_t share =
        std::min(limits.connections_per_client, std::max(free / free_per_network_share, least_network_share));
    refused = stopping || open >= limits.max_connections ||
              (from_client >= share && !trusted_proxies.contains(client));
    ++open;
    ++from_client;
  }
  std::make_shared<session>(*this, std::move(socket), std::move(client))->start(refused);
}

void http_server::impl::shut_down()
{
  stopping = true;
  error_code ec;
  // Those the system has accepted already are answered 503, not reset with the listening socket.
  acceptor.non_blocking(true, ec);
  while (!ec) {
    tcp::socket waiting(net::make_strand(io));
    acceptor.accept(waiting, ec);
    if (!ec)
      admit(std::move(waiting));
  }
  acceptor.close(ec);
  retry_accept.cancel();
  std::vector<std::shared_ptr<session>> open_sessions;
  {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto &[pointer, weak] : sessions)
      if (auto s = weak.lock())
        open_sessions.push_back(std::move(s));
  }
  for (const auto &s : open_sessions)
    s->stop();
}

http_server::http_server(const http_limits &limits, const router &routes)
    : impl_(std::make_unique<impl>(limits, routes))
{
}

http_server::~http_server() = default;

int http_server::bind(const std::string &host, int port)
{
  error_code ec;
  const net::ip::address address = net::ip::make_address(host, ec);
  if (ec)
    return -1;
  const tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
  tcp::acceptor &a = impl_->acceptor;
  a.open(endpoint.protocol(), ec);
  if (!ec)
    a.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec)
    a.bind(endpoint, ec);
  if (!ec)
    a.listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    a.close(ec);
    return -1;
  }
  return a.local_endpoint().port();
}

bool http_server::run()
{
  impl_->accept();
  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < impl_->limits.io_threads; ++i)
    threads.emplace_back([this] { impl_->run_loop(); });
  impl_->run_loop();
  for (std::thread &t : threads)
    t.join();
  impl_->workers.join();
  impl_->write_workers.join();
  return !impl_->failed;
}

void http_server::on_served(served_observer observer) { impl_->observer = std::move(observer); }

void http_server::on_error(std::function<void(const std::string &)> observer)
{
  impl_->error_observer = std::move(observer);
}

void http_server::trust_proxies(address_set proxies) { impl_->trusted_proxies = std::move(proxies); }

std::size_t http_server::open_connections() const
{
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->open;
}

void http_server::stop()
{
  impl_->stopping = true;
  net::post(impl_->io, [this] { impl_->shut_down(); });
}

} // namespace collector
