/*
 * Sends blocking HTTP/1.1 requests with Boost.Beast over one kept socket. The message is built
 * once, written, and the parsed answer copied into a plain http_reply, so callers see no Boost
 * types. Whether the socket is open is the state carried from one request to the next: close()
 * after an error or an answer that ends the connection makes the next request connect afresh.
 */
#include "http_client.h"

#include <utility> // before Asio, whose coroutine header needs std::exchange

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <sys/socket.h>

namespace collector_test {

std::string http_reply::header(std::string_view name) const
{
  for (const auto &[n, v] : headers)
    if (boost::beast::iequals(n, boost::beast::string_view(name.data(), name.size())))
      return v;
  return "";
}

struct http_client::connection {
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket socket{io};
  // Kept beside the socket because a read may take in bytes beyond the message it parses.
  boost::beast::flat_buffer buffer;
};

http_client::http_client(std::string host, int port, std::chrono::seconds timeout)
    : host_(std::move(host)), port_(port), timeout_(timeout), connection_(std::make_unique<connection>())
{
}

// Defaulted here, where connection is a complete type, as unique_ptr needs to delete it.
http_client::~http_client() = default;

std::optional<http_reply> http_client::post_form(const std::string &path, const std::vector<form_part> &parts)
{
  const std::string boundary = "----collector-test-boundary-7MA4YWxkTrZu0gW";
  std::string body;
  for (const form_part &p : parts)
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + p.name + "\"; filename=\"" + p.filename +
            "\"\r\nContent-Type: " + p.type + "\r\n\r\n" + p.content + "\r\n";
  body += "--" + boundary + "--\r\n";
  return request("POST", path, body, {{"Content-Type", "multipart/form-data; boundary=" + boundary}});
}

std::optional<http_reply> http_client::request(const std::string &method, const std::string &path, const std::string &body,
                                               const std::vector<std::pair<std::string, std::string>> &headers)
{
  namespace http = boost::beast::http;
  http::request<http::string_body> req;
  req.method_string(method);
  req.target(path);
  req.version(11);
  req.set(http::field::host, host_ + ":" + std::to_string(port_));
  for (const auto &[name, value] : headers)
    req.set(name, value);
  // A POST or PUT without a body still gets its Content-Length: 0 from prepare_payload().
  if (!body.empty() || method == "POST" || method == "PUT") {
    req.body() = body;
    req.prepare_payload();
  }
  // A kept connection the server has closed meanwhile fails at once: then once more, afresh.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Noted before connecting: only a failure on an older connection is tried again. close() has
    // run by then, so the second pass connects anew and its failure is final.
    const bool reused = connection_->socket.is_open();
    if (!reused && !connect())
      return std::nullopt;
    boost::system::error_code ec;
    http::write(connection_->socket, req, ec);
    http::response_parser<http::string_body> parser;
    // Beast's default for a response body is 8 MiB; this raises it to 64 MiB.
    parser.body_limit(64 * 1024 * 1024);
    parser.skip(method == "HEAD"); // the length it names is of the body a GET would get
    if (!ec)
      http::read(connection_->socket, connection_->buffer, parser, ec);
    if (ec) {
      close();
      if (reused)
        continue;
      return std::nullopt;
    }
    const auto &res = parser.get();
    http_reply reply;
    reply.status = static_cast<int>(res.result_int());
    for (const auto &f : res)
      reply.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
    reply.body = res.body();
    if (!res.keep_alive())
      close();
    return reply;
  }
  return std::nullopt;
}

bool http_client::connect()
{
  boost::system::error_code ec;
  const auto address = boost::asio::ip::make_address(host_, ec);
  if (!ec)
    connection_->socket.connect({address, static_cast<unsigned short>(port_)}, ec);
  // A failed connect can leave the socket open, which request() would take for a kept connection.
  if (ec) {
    close();
    return false;
  }
  timeval limit{static_cast<time_t>(timeout_.count()), 0};
  ::setsockopt(connection_->socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(connection_->socket.native_handle(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  // Bytes left from the former connection would be parsed as the start of the new one's answer.
  connection_->buffer.clear();
  return true;
}

void http_client::close()
{
  boost::system::error_code ignored;
  connection_->socket.close(ignored);
}

} // namespace collector_test
