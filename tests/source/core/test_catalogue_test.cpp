/*
 * Checks the table of the six tests, the two lookups into it and the table of results. The
 * position of an entry fixes its number, message code and texts, so a reordered or half-edited
 * entry shows up. The lookups must give null for whatever names no test, and a result outside 1 to
 * 6 must throw.
 */
#include "test_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace {

std::string WITHOUT_BLANKS(std::string_view TEXT)
{
  std::string RESULT(TEXT);
  RESULT.erase(std::remove(RESULT.begin(), RESULT.end(), ' '), RESULT.end());
  return RESULT;
}

TEST(TestCatalogue, EntriesAreNumberedAndCodedInOrder)
{
  for (std::size_t I = 0; I < TEST_CATALOGUE.size(); ++I) {
    const TTestEntry &ENTRY = TEST_CATALOGUE[I];
    const std::string NUMBER = std::to_string(I + 1);
    SCOPED_TRACE(NUMBER);
    EXPECT_EQ(ENTRY.NUMBER, static_cast<std::int32_t>(I + 1));
    EXPECT_EQ(ENTRY.CODE, MSG_RADIOBUTTON1 + I);
    EXPECT_EQ(ENTRY.ALGO_TEXT, NUMBER);
    EXPECT_EQ(ENTRY.RADIO_NAME, "RADIOBUTTON" + NUMBER);
    // The caption is the label without its "n -- " prefix and without blanks.
    ASSERT_EQ(ENTRY.RADIO_LABEL.substr(0, 5), NUMBER + " -- ");
    EXPECT_EQ(WITHOUT_BLANKS(ENTRY.RADIO_LABEL.substr(5)), ENTRY.GRAPH_CAPTION);
  }
}

TEST(TestCatalogue, OnlyRadioCodesAndNumbersOneToSixNameATest)
{
  for (std::uint32_t CODE = MSG_RADIOBUTTON1; CODE <= MSG_RADIOBUTTON6; ++CODE) {
    ASSERT_NE(TEST_OF_CODE(CODE), nullptr) << CODE;
    // The codes run on without a gap: 79002 is test 1 and 79007 is test 6.
    EXPECT_EQ(TEST_OF_CODE(CODE)->NUMBER, static_cast<std::int32_t>(CODE - 79001));
  }
  for (std::uint32_t CODE : {0u, MSG_EDIT1, MSG_EDIT2, 79008u, MSG_BUTTON1, MSG_BUTTON4, 79013u, MSG_OK})
    EXPECT_EQ(TEST_OF_CODE(CODE), nullptr) << CODE;
  for (std::int32_t NO : {0, 7, -1, -99})
    EXPECT_EQ(TEST_OF_NUMBER(NO), nullptr) << NO;
}

TEST(Resultat, StartsWithTheNotRunMarkAndHoldsOnlyOneToSix)
{
  const TResultat FRESH;
  // The shared RESULTAT is held to the same values as a fresh table, so no test run earlier in
  // this process may leave figures in it.
  for (const TResultat *TABLE : std::initializer_list<const TResultat *>{&FRESH, &RESULTAT}) {
    EXPECT_EQ((*TABLE)[1], -99);
    for (std::int32_t NO = 2; NO <= 6; ++NO)
      EXPECT_EQ((*TABLE)[NO], 0);
  }
  EXPECT_THROW(FRESH[0], std::out_of_range);
  EXPECT_THROW(FRESH[7], std::out_of_range);
}

} // namespace
