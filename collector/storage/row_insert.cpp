// The bulk insert (row_insert.h): every value bound, on PostgreSQL as one array per column.

#include "row_insert.h"

#include <soci/soci.h>

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace collector {

// Builds the statement once and gathers values between runs. `next` walks along the columns and
// `count` grows as each row is completed, so `next` is 0 exactly at a row boundary.
struct row_insert::impl {
  // A column's values so far; only the vector of its type is used.
  struct values {
    std::vector<long long> integers;
    std::vector<double> reals;
    std::vector<std::string> texts;
    std::string array; // PostgreSQL: all of them as one array
  };
  bool sqlite = false;
  std::vector<column> columns;
  // One entry per column, not per row. The statement holds references into these entries, so the
  // vector keeps the size it gets in the constructor; that size is read from `columns`, which must
  // be declared before it.
  std::vector<values> rows;
  std::size_t next = 0;
  std::size_t count = 0;
  soci::statement statement;

  // Binds the still empty buffers and prepares the text around them. For integer columns a and b
  // PostgreSQL gets "INSERT INTO t (a, b) SELECT * FROM unnest(CAST(:c0 AS BIGINT[]), CAST(:c1 AS
  // BIGINT[]))", and SQLite gets "VALUES (:c0, :c1)".
  impl(soci::session &sql, bool lite, const std::string &table, std::vector<column> c, const std::string &rest)
      : sqlite(lite), columns(std::move(c)), rows(columns.size()), statement(sql)
  {
    std::string names, values_text;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const std::string separator = i == 0 ? "" : ", ";
      const std::string name = ":c" + std::to_string(i);
      names += separator + columns[i].name;
      values &v = rows[i];
      if (sqlite) {
        values_text += separator + name;
        switch (columns[i].kind) {
        case type::integer: statement.exchange(soci::use(v.integers)); break;
        case type::real: statement.exchange(soci::use(v.reals)); break;
        case type::text: statement.exchange(soci::use(v.texts)); break;
        }
      } else {
        // The array is bound as a string, so the cast is what tells unnest its element type.
        const char *array_type = columns[i].kind == type::integer ? "BIGINT[]"
                                 : columns[i].kind == type::real  ? "DOUBLE PRECISION[]"
                                                                  : "TEXT[]";
        values_text += separator + "CAST(" + name + " AS " + array_type + ")";
        statement.exchange(soci::use(v.array));
      }
    }
    // Given several arrays, unnest pairs them by position: the i-th elements of all columns make
    // the i-th row.
    const std::string rows_text =
        sqlite ? " VALUES (" + values_text + ")" : " SELECT * FROM unnest(" + values_text + ")";
    statement.alloc();
    statement.prepare("INSERT INTO " + table + " (" + names + ")" + rows_text + (rest.empty() ? "" : " " + rest));
    statement.define_and_bind();
  }

  // Picks the buffer for the next value and moves on. With two columns the first value leaves
  // `next` at 1; the second wraps it to 0 and makes `count` 1. A value of the wrong type throws
  // before anything moves.
  values &next_values(type kind)
  {
    if (columns.at(next).kind != kind)
      throw std::logic_error("row_insert: a value of another type than its column's");
    values &v = rows[next];
    if (++next == columns.size()) {
      next = 0;
      ++count;
    }
    return v;
  }
};

namespace {

// An element of a PostgreSQL array literal.
void add_element(std::string &array, long long value) { array += std::to_string(value); }

void add_element(std::string &array, double value)
{
  if (std::isinf(value)) {
    array += value < 0 ? "-Infinity" : "Infinity";
    return;
  }
  char text[40];
  const auto written = std::to_chars(text, text + sizeof text, value);
  array.append(text, written.ptr);
}

// Quoting each text keeps commas, braces, an empty string and the word NULL from being read as
// array syntax. A quote or backslash inside gets a backslash before it.
void add_element(std::string &array, const std::string &value)
{
  array += '"';
  for (char c : value) {
    if (c == '"' || c == '\\')
      array += '\\';
    array += c;
  }
  array += '"';
}

// Gives a finished literal: 1 and 2 become "{1,2}", and no values give "{}".
template <typename T> std::string array_of(const std::vector<T> &values)
{
  std::string array = "{";
  for (const T &value : values) {
    if (array.size() > 1)
      array += ',';
    add_element(array, value);
  }
  return array + "}";
}

// On PostgreSQL the literal is left open, as in "{1,2", until run() closes it. An empty string
// marks the first value, which gets the brace instead of a comma.
template <typename T> void add_value(bool sqlite, std::vector<T> &values, std::string &array, const T &value)
{
  if (sqlite) {
    values.push_back(value);
    return;
  }
  array += array.empty() ? "{" : ",";
  add_element(array, value);
}

} // namespace

row_insert::row_insert(soci::session &sql, bool sqlite, const std::string &table, std::vector<column> columns,
                       const std::string &rest)
    : impl_(std::make_unique<impl>(sql, sqlite, table, std::move(columns), rest))
{
}

// Defined here, where impl is complete, as unique_ptr needs that to delete it.
row_insert::~row_insert() = default;

// The argument's type has to be the column's: an integer given to a real column throws rather than
// being converted.
row_insert &row_insert::operator<<(long long value)
{
  auto &v = impl_->next_values(type::integer);
  add_value(impl_->sqlite, v.integers, v.array, value);
  return *this;
}

row_insert &row_insert::operator<<(double value)
{
  auto &v = impl_->next_values(type::real);
  add_value(impl_->sqlite, v.reals, v.array, value);
  return *this;
}

row_insert &row_insert::operator<<(const std::string &value)
{
  auto &v = impl_->next_values(type::text);
  add_value(impl_->sqlite, v.texts, v.array, value);
  return *this;
}

void row_insert::run()
{
  // Thrown before the guard below exists, so the values given so far stay: the caller can complete
  // the row or call discard().
  if (impl_->next != 0)
    throw std::logic_error("row_insert: a row without all its values");
  if (impl_->count == 0)
    return;
  if (!impl_->sqlite)
    for (auto &v : impl_->rows)
      v.array += "}";
  // Cleared whatever the outcome: a failed write's rows are not written with the next one's.
  struct clear {
    row_insert &r;
    ~clear() { r.discard(); }
  } cleared{*this};
  // Executes with the data exchanged at once, reading the buffers as they are now; the guard
  // empties them afterwards, also when this throws.
  impl_->statement.execute(true);
}

// Empties the buffers in place, since the statement stays bound to these same objects, and puts
// `next` back to the first column in case a row was half given.
void row_insert::discard()
{
  for (auto &v : impl_->rows) {
    v.integers.clear();
    v.reals.clear();
    v.texts.clear();
    v.array.clear();
  }
  impl_->count = 0;
  impl_->next = 0;
}

std::string postgresql_array(const std::vector<std::string> &values) { return array_of(values); }
std::string postgresql_array(const std::vector<long long> &values) { return array_of(values); }
std::string postgresql_array(const std::vector<double> &values) { return array_of(values); }

} // namespace collector
