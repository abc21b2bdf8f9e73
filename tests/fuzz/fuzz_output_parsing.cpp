// The benchmark's output as arbitrary bytes: line splitting, the number cut and conversion,
// and the averaging must never crash; a clear failure (EFrontError) is fine.

#include "front_error.h"
#include "test_catalogue.h"
#include "text_lines.h"
#include "traitement_test.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *DATA, std::size_t SIZE)
{
  if (SIZE == 0)
    return 0;
  // The first byte picks the test, 0 to 7, so numbers outside the catalogue are tried too.
  const std::int32_t NO = DATA[0] % 8;
  const std::string_view BYTES(reinterpret_cast<const char *>(DATA) + 1, SIZE - 1);

  const TTextLines RESULT = TTextLines::FROM_BYTES(BYTES);
  // Lines hold no line break, so their text splits back into the same lines.
  const TTextLines AGAIN = TTextLines::FROM_BYTES(RESULT.TEXT());
  if (AGAIN.COUNT() != RESULT.COUNT())
    __builtin_trap();
  for (std::size_t I = 0; I < RESULT.COUNT(); ++I) {
    if (AGAIN.LINE(I) != RESULT.LINE(I))
      __builtin_trap();
    const std::string_view INTERS = CUT_INTERS(RESULT.LINE(I));
    if (INTERS.size() > RESULT.LINE(I).size())
      __builtin_trap();
    if (const auto NUMBER = TEXT_TO_NUMBER(INTERS))
      (void)AVERAGE_TEXT(*NUMBER);
  }
  (void)TEXT_TO_NUMBER(BYTES);

  RESULTAT = TResultat{};
  TTextLines TOTAL;
  try {
    TRAITEMENT_TEST(NO, RESULT, TOTAL);
  } catch (const EFrontError &) {
  }
  return 0;
}
