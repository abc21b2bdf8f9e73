/*
 * Builds the report line for an exception that has already been caught. Both public functions go
 * through Report and differ only in how they name the place it came from.
 */
#include "DroppedException.h"

#include <cctype>
#include <cstdio>

#include "ProgramName.h"

namespace kit {
namespace {

// The text can only be reached by throwing the exception again, so `error` must not be null.
std::string TextOf(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "an exception that is not a std::exception";
  }
}

// Codes made of four printable characters are shown as such, as the platform writes them.
std::string CodeText(uint32 what) {
  std::string chars;
  // Goes from the highest byte down: 0x41424344 gives 'ABCD', while 5 starts with a zero byte,
  // which is not printable, and is written as 5.
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto c = static_cast<unsigned char>(what >> shift);
    if (!std::isprint(c)) return std::to_string(what);
    chars += static_cast<char>(c);
  }
  return "'" + chars + "'";
}

void Report(const std::string& title, const std::string& where, std::exception_ptr error) {
  std::fprintf(stderr, "%s: window \"%s\", %s: exception dropped: %s\n", ProgramName(), title.c_str(),
               where.c_str(), TextOf(error).c_str());
}

}  // namespace

void ReportDroppedInHandler(const std::string& title, uint32 what, std::exception_ptr error) {
  Report(title, "message " + CodeText(what), error);
}

void ReportDroppedInDraw(const std::string& title, std::exception_ptr error) {
  Report(title, "Draw", error);
}

}  // namespace kit
