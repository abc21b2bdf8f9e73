#pragma once
// What the database's callers are told when it fails them.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace collector {

// The database cannot be opened, reached, or refused a statement; what() is the kind's name, a
// colon and the driver's own message.
class database_error : public std::runtime_error {
public:
  enum class kind { disk_full, locked, connection_lost, timeout, other };
  static constexpr std::size_t kinds = 5;

  // `explanation`, for one the collector itself finds: what its client is told beside the kind,
  // whether the write may be kept after all, what the operator must do.
  database_error(kind k, const std::string &detail, std::string explanation = "");
  kind what_kind() const { return kind_; }
  // "disk full", "locked", "connection lost", "timeout", "error"
  static std::string_view name(kind k);
  std::string_view name() const { return name(kind_); }
  // For the client; "" for the driver's own errors, after which nothing was stored.
  const std::string &explanation() const { return explanation_; }

private:
  kind kind_;
  std::string explanation_;
};

} // namespace collector
