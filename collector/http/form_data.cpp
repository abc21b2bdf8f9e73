/*
 * Finds one named field in a multipart/form-data body and returns a copy of its content.
 * form_field() takes the boundary from the Content-Type, then walks the body from delimiter to
 * delimiter, reading the headers of each part it reaches for a Content-Disposition with the wanted
 * name. parameter() serves both steps, since the boundary and the field's name are written alike.
 * The first match wins, and a malformed or truncated form met before it ends the search with
 * nullopt.
 */
#include "form_data.h"

#include "http_request.h"

namespace collector {
namespace {

// The parameter `key` of a header value such as `form-data; name="report"`, unquoted.
std::optional<std::string> parameter(std::string_view value, std::string_view key)
{
  std::size_t at = value.find(';');
  while (at != std::string_view::npos) {
    std::string_view rest = value.substr(at + 1);
    const std::size_t equals = rest.find('=');
    if (equals == std::string_view::npos)
      return std::nullopt;
    const bool wanted = equal_ignoring_case(trimmed_of_blanks(rest.substr(0, equals)), key);
    rest = trimmed_of_blanks(rest.substr(equals + 1));
    std::string text;
    std::size_t end = 0;
    if (!rest.empty() && rest.front() == '"') {
      for (end = 1; end < rest.size() && rest[end] != '"'; ++end) {
        // A backslash is dropped and the character after it taken as it stands, so an escaped
        // quote does not end the value.
        if (rest[end] == '\\' && end + 1 < rest.size())
          ++end;
        text += rest[end];
      }
      // The closing quote was not found.
      if (end == rest.size())
        return std::nullopt;
      ++end;
    } else {
      end = std::min(rest.find(';'), rest.size());
      text = trimmed_of_blanks(rest.substr(0, end));
    }
    if (wanted)
      return text;
    // Searched from the end of the value, so that a ';' inside quotes, as in name="a;b", does not
    // start another parameter.
    const std::size_t next = rest.find(';', end);
    at = next == std::string_view::npos ? next : value.size() - rest.size() + next;
  }
  return std::nullopt;
}

} // namespace

std::optional<std::string> form_field(std::string_view content_type, std::string_view body, std::string_view name)
{
  if (!equal_ignoring_case(trimmed_of_blanks(content_type.substr(0, content_type.find(';'))), "multipart/form-data"))
    return std::nullopt;
  const std::optional<std::string> boundary = parameter(content_type, "boundary");
  // 70 characters is the longest boundary that multipart (RFC 2046) allows.
  if (!boundary || boundary->empty() || boundary->size() > 70)
    return std::nullopt;
  const std::string delimiter = "--" + *boundary;
  // The first delimiter may open the body with no line break before it; otherwise what precedes it
  // is a preamble and is skipped.
  std::size_t at = body.rfind(delimiter, 0) == 0 ? 0 : body.find("\r\n" + delimiter);
  if (at == std::string_view::npos)
    return std::nullopt;
  at += at == 0 ? delimiter.size() : delimiter.size() + 2;
  for (;;) {
    // After each delimiter: "--" closes the form, otherwise a line break and the part's headers.
    if (body.substr(at, 2) == "--")
      return std::nullopt;
    const std::size_t headers_begin = body.find("\r\n", at);
    // Searched from the line break that ends the delimiter's line, so a part without headers,
    // whose blank line follows at once, is found too.
    const std::size_t headers_end =
        headers_begin == std::string_view::npos ? headers_begin : body.find("\r\n\r\n", headers_begin);
    if (headers_end == std::string_view::npos)
      return std::nullopt;
    const std::size_t content_begin = headers_end + 4;
    // The line break before a delimiter belongs to the delimiter, not to the content. A part that
    // no delimiter follows was cut short and is not returned.
    const std::size_t content_end = body.find("\r\n" + delimiter, content_begin);
    if (content_end == std::string_view::npos)
      return std::nullopt;
    // Runs from the line break before the first header to the one after the last, so each pass of
    // the loop starts on a line break and skips its 2 bytes. The last pass sees a lone line break,
    // hence an empty line.
    std::string_view headers = body.substr(headers_begin, headers_end + 2 - headers_begin);
    while (!headers.empty()) {
      const std::size_t line_end = headers.find("\r\n", 2);
      const std::string_view line = headers.substr(2, line_end - 2);
      headers = line_end == std::string_view::npos ? std::string_view() : headers.substr(line_end);
      const std::size_t colon = line.find(':');
      if (colon != std::string_view::npos &&
          equal_ignoring_case(trimmed_of_blanks(line.substr(0, colon)), "Content-Disposition") &&
          parameter(line.substr(colon + 1), "name") == std::string(name))
        return std::string(body.substr(content_begin, content_end - content_begin));
    }
    at = content_end + 2 + delimiter.size();
  }
}

} // namespace collector
