/*
 * Looks up catalogue entries by linear search, by test number or button code, and holds the
 * results table.
 */
#include "test_catalogue.h"

#include <algorithm>

TResultat RESULTAT;

const TTestEntry *TEST_OF_NUMBER(std::int32_t NO)
{
  auto IT = std::find_if(TEST_CATALOGUE.begin(), TEST_CATALOGUE.end(),
                         [NO](const TTestEntry &ENTRY) { return ENTRY.NUMBER == NO; });
  // Points into the constant catalogue, so it stays valid throughout.
  return IT == TEST_CATALOGUE.end() ? nullptr : &*IT;
}

const TTestEntry *TEST_OF_CODE(std::uint32_t CODE)
{
  auto IT = std::find_if(TEST_CATALOGUE.begin(), TEST_CATALOGUE.end(),
                         [CODE](const TTestEntry &ENTRY) { return ENTRY.CODE == CODE; });
  return IT == TEST_CATALOGUE.end() ? nullptr : &*IT;
}
