#pragma once
// A small HTTP/1.1 client for the tests, on Boost.Beast: one connection kept alive between
// requests and opened again when the server closed it.

#include <utility> // before Asio, whose coroutine header needs std::exchange

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <sys/socket.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace collector_test {

struct http_reply {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The first header of that name (any case), or "".
  std::string header(std::string_view name) const
  {
    for (const auto &[n, v] : headers)
      if (boost::beast::iequals(n, boost::beast::string_view(name.data(), name.size())))
        return v;
    return "";
  }
};

// One part of a multipart/form-data body.
struct form_part {
  std::string name, content, filename, type;
};

class http_client {
public:
  http_client(std::string host, int port, std::chrono::seconds timeout = std::chrono::seconds(20))
      : host_(std::move(host)), port_(port), timeout_(timeout)
  {
  }

  std::optional<http_reply> get(const std::string &path) { return request("GET", path); }
  std::optional<http_reply> post(const std::string &path, const std::string &body, const std::string &type)
  {
    return request("POST", path, body, {{"Content-Type", type}});
  }
  std::optional<http_reply> post_form(const std::string &path, const std::vector<form_part> &parts)
  {
    const std::string boundary = "----collector-test-boundary-7MA4YWxkTrZu0gW";
    std::string body;
    for (const form_part &p : parts)
      body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + p.name + "\"; filename=\"" + p.filename +
              "\"\r\nContent-Type: " + p.type + "\r\n\r\n" + p.content + "\r\n";
    body += "--" + boundary + "--\r\n";
    return request("POST", path, body, {{"Content-Type", "multipart/form-data; boundary=" + boundary}});
  }

  // nullopt when no answer came.
  std::optional<http_reply> request(const std::string &method, const std::string &path, const std::string &body = "",
                                    const std::vector<std::pair<std::string, std::string>> &headers = {})
  {
    namespace http = boost::beast::http;
    http::request<http::string_body> req;
    req.method_string(method);
    req.target(path);
    req.version(11);
    req.set(http::field::host, host_ + ":" + std::to_string(port_));
    for (const auto &[name, value] : headers)
      req.set(name, value);
    if (!body.empty() || method == "POST" || method == "PUT") {
      req.body() = body;
      req.prepare_payload();
    }
    // A kept connection the server has closed meanwhile fails at once: then once more, afresh.
    for (int attempt = 0; attempt < 2; ++attempt) {
      const bool reused = socket_.is_open();
      if (!reused && !connect())
        return std::nullopt;
      boost::system::error_code ec;
      http::write(socket_, req, ec);
      http::response_parser<http::string_body> parser;
      parser.body_limit(64 * 1024 * 1024);
      if (!ec)
        http::read(socket_, buffer_, parser, ec);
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

private:
  std::string host_;
  int port_;
  std::chrono::seconds timeout_;
  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket socket_{io_};
  boost::beast::flat_buffer buffer_;

  bool connect()
  {
    boost::system::error_code ec;
    const auto address = boost::asio::ip::make_address(host_, ec);
    if (!ec)
      socket_.connect({address, static_cast<unsigned short>(port_)}, ec);
    if (ec) {
      close();
      return false;
    }
    timeval limit{static_cast<time_t>(timeout_.count()), 0};
    ::setsockopt(socket_.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(socket_.native_handle(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    buffer_.clear();
    return true;
  }

  void close()
  {
    boost::system::error_code ignored;
    socket_.close(ignored);
  }
};

} // namespace collector_test
