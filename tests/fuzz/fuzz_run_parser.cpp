// A korvanis document sent to the collector as arbitrary bytes: the validator either takes it,
// with what the collector files by in bounds, or says where it is wrong; it never crashes.

#include "run_validator.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *DATA, std::size_t SIZE)
{
  const std::string_view TEXT(reinterpret_cast<const char *>(DATA), SIZE);
  try {
    const collector::run_document RUN = collector::parse_run(TEXT);
    if (RUN.tests.empty() || RUN.processor.size() > 256 || RUN.canonical.empty())
      __builtin_trap();
    collector::headlines_of(RUN);
  } catch (const collector::run_error &ERROR) {
    if (!ERROR.at().empty() && ERROR.at().front() != '/')
      __builtin_trap();
  }
  return 0;
}
