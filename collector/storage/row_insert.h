#pragma once
// The bulk insert: rows of one table written by one kept statement, every value bound.

#include <memory>
#include <string>
#include <vector>

namespace soci {
class session;
} // namespace soci

namespace collector {

// On SQLite the statement runs once per row with that row's values bound, on PostgreSQL once for
// all of them, each column bound as an array (one round trip).
class row_insert {
public:
  enum class type { integer, real, text };
  struct column {
    std::string name;
    type kind;
  };
  // `rest` follows the rows in the statement (an ON CONFLICT clause). The table's and columns'
  // names and `rest` are the program's own text, never a user's.
  row_insert(soci::session &sql, bool sqlite, const std::string &table, std::vector<column> columns,
             const std::string &rest = "");
  ~row_insert();
  row_insert(const row_insert &) = delete;
  row_insert &operator=(const row_insert &) = delete;

  // A row's values in the columns' order: the next value goes to the next column in turn.
  row_insert &operator<<(long long value);
  row_insert &operator<<(double value);
  row_insert &operator<<(const std::string &value);
  // Writes the rows given since the last run, if any.
  void run();
  // Drops the rows given since the last run, unwritten.
  void discard();

private:
  struct impl;
  std::unique_ptr<impl> impl_;
};

// PostgreSQL array literals of these values, each bound as one parameter (CAST(:p AS TEXT[]) and
// the like), so that a statement that takes a list is prepared once and plans once.
std::string postgresql_array(const std::vector<std::string> &values);
std::string postgresql_array(const std::vector<long long> &values);
std::string postgresql_array(const std::vector<double> &values);

} // namespace collector
