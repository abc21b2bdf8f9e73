/*
 * Holds the text helpers and the header and query lookups that requests and answers share. Header
 * lookups of both kinds go through header_in(), which compares names with equal_ignoring_case(),
 * and that folds ASCII letters alone, whatever the locale. Query values are split first and
 * decoded afterwards by percent_decode(). The string views returned point into the caller's data
 * and last no longer than it does.
 */
#include "http_answer.h"
#include "http_request.h"

#include <algorithm>

namespace collector {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The digit's value, or -1 for anything else, which percent_decode() takes as a malformed escape.
int hex_value(char c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  c = lower(c);
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// A missing header and one with an empty value both give "", so callers cannot tell them apart.
std::string_view header_in(const std::vector<http_header> &headers, std::string_view name)
{
  const auto found = std::find_if(headers.begin(), headers.end(),
                                  [&](const http_header &h) { return equal_ignoring_case(h.name, name); });
  return found == headers.end() ? std::string_view() : std::string_view(found->value);
}

} // namespace

std::string_view trimmed_of_blanks(std::string_view text)
{
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  return text;
}

bool equal_ignoring_case(std::string_view a, std::string_view b)
{
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

std::optional<std::string> percent_decode(std::string_view text, bool plus_is_space)
{
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      // Both digits must lie within the text, so "%4" at its end is refused. The second is looked
      // at once the first has proved valid; "%2F" gives 2 * 16 + 15 = 47, a '/'.
      const int high = i + 2 < text.size() ? hex_value(text[i + 1]) : -1;
      const int low = high >= 0 ? hex_value(text[i + 2]) : -1;
      if (low < 0)
        return std::nullopt;
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += plus_is_space && text[i] == '+' ? ' ' : text[i];
    }
  }
  return out;
}

std::string_view http_request::header(std::string_view name) const { return header_in(headers, name); }

std::optional<std::string> http_request::query_value(std::string_view name) const
{
  std::string_view rest = query;
  while (!rest.empty()) {
    const std::size_t amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    // Cut at '&' before decoding, so that an encoded "%26" stays part of its value.
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    const std::size_t equals = pair.find('=');
    const std::optional<std::string> key = percent_decode(pair.substr(0, equals), true);
    // The first parameter of that name decides: "a=1&a=2" gives "1", and "a" without '=' gives "".
    // A name with a malformed escape is passed over, while a malformed value gives nullopt, as if
    // the parameter were absent.
    if (key && *key == name)
      return percent_decode(equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1), true);
  }
  return std::nullopt;
}

bool http_request::has_media_type(std::string_view type) const
{
  const std::string_view value = header("Content-Type");
  // Without a ';' find() gives npos and substr() keeps the whole value.
  return equal_ignoring_case(trimmed_of_blanks(value.substr(0, value.find(';'))), type);
}

void http_answer::set_header(std::string_view name, std::string value)
{
  // Removes every header of that name, whatever its case, so exactly one is left, at the end of
  // the list.
  std::erase_if(headers, [&](const http_header &h) { return equal_ignoring_case(h.name, name); });
  headers.push_back({std::string(name), std::move(value)});
}

std::string_view http_answer::header(std::string_view name) const { return header_in(headers, name); }

http_answer http_answer::with_body(int status, std::string content_type, std::string body)
{
  http_answer answer;
  answer.status = status;
  // Pushed without a search for duplicates, since the answer is new and has no headers yet.
  answer.headers.push_back({"Content-Type", std::move(content_type)});
  answer.body = std::move(body);
  return answer;
}

http_answer http_answer::redirect(int status, std::string location)
{
  http_answer answer;
  answer.status = status;
  answer.headers.push_back({"Location", std::move(location)});
  return answer;
}

} // namespace collector
