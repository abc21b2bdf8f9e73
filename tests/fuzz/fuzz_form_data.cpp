// An upload form's body as arbitrary bytes, its first line the Content-Type: the field found is
// always a piece of the body, and nothing crashes.

#include "form_data.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *DATA, std::size_t SIZE)
{
  const std::string_view TEXT(reinterpret_cast<const char *>(DATA), SIZE);
  const std::size_t LINE_END = TEXT.find('\n');
  const std::string_view TYPE = TEXT.substr(0, LINE_END);
  const std::string_view BODY = LINE_END == std::string_view::npos ? std::string_view() : TEXT.substr(LINE_END + 1);
  const std::optional<std::string> FIELD = collector::form_field(TYPE, BODY, "report");
  if (FIELD && BODY.find(*FIELD) == std::string_view::npos)
    __builtin_trap();
  return 0;
}
