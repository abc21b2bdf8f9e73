#pragma once
// Text put into HTML or SVG: every character that could start markup is escaped; the pager of listings.

#include <cstddef>
#include <string>
#include <string_view>

namespace collector {

inline std::string html_escape(std::string_view text)
{
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    case '\'': out += "&#39;"; break;
    default: out += c;
    }
  }
  return out;
}

// Text put into a URL's path segment or query value: all but unreserved characters as %XX.
inline std::string percent_encode(std::string_view text)
{
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '.' ||
        u == '_' || u == '~') {
      out += c;
    } else {
      out += '%';
      out += digits[u >> 4];
      out += digits[u & 15];
    }
  }
  return out;
}

// Links to the pages before and after `page` of a listing at `base` (escaped already); `ranked`:
// they go from the best to the worst, not from the newest.
inline std::string pager(const std::string &base, std::size_t page, bool more, bool ranked = false)
{
  std::string html = "<nav class=\"pager\">";
  const std::string joiner = base.find('?') == std::string::npos ? "?" : "&amp;";
  if (page > 1)
    html += "<a rel=\"prev\" href=\"" + base + joiner + "page=" + std::to_string(page - 1) + "\">" +
            (ranked ? "Previous" : "Newer") + "</a>";
  html += "<span>Page " + std::to_string(page) + "</span>";
  if (more)
    html += "<a rel=\"next\" href=\"" + base + joiner + "page=" + std::to_string(page + 1) + "\">" +
            (ranked ? "Next" : "Older") + "</a>";
  return html + "</nav>";
}

} // namespace collector
