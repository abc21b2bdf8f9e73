/*
 * Pins down the fixed data behind the six tests: numbers, message codes, labels, captions, kinds
 * and filters. One test checks the pattern that ties an entry's fields to its place in the table,
 * and another compares them with literal text, so a slip shared by several fields still shows. The
 * lookups by code and by number are tried inside and just outside their ranges. The last tests
 * cover the results table and the two default edit texts.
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
  // Indexes start at 0 and numbers at 1, so entry 0 must have number 1, code 79002 and the name
  // RADIOBUTTON1.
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
    // For "4 -- FLOATmark (writing)", dropping five characters and the blanks gives
    // "FLOATmark(writing)".
    EXPECT_EQ(WITHOUT_BLANKS(ENTRY.RADIO_LABEL.substr(5)), ENTRY.GRAPH_CAPTION);
  }
}

TEST(TestCatalogue, LabelsCaptionsAndKindsAreExact)
{
  struct TCase {
    std::int32_t NO;
    std::string_view LABEL;
    std::string_view CAPTION;
    TTestKind KIND;
    std::string_view NAME;
  };
  const TCase CASES[] = {
      {1, "1 -- INTmark (writing) ", "INTmark(writing)", TTestKind::MARK, "INTmark (writing)"},
      {2, "2 -- INTmark (reading)", "INTmark(reading)", TTestKind::MARK, "INTmark (reading)"},
      {3, "3 -- INTmem", "INTmem", TTestKind::MEM, "INTmem"},
      {4, "4 -- FLOATmark (writing)", "FLOATmark(writing)", TTestKind::MARK, "FLOATmark (writing)"},
      {5, "5 -- FLOATmark (reading)", "FLOATmark(reading)", TTestKind::MARK, "FLOATmark (reading)"},
      {6, "6 -- FLOATmem", "FLOATmem", TTestKind::MEM, "FLOATmem"},
  };
  for (const TCase &CASE : CASES) {
    const TTestEntry *ENTRY = TEST_OF_NUMBER(CASE.NO);
    ASSERT_NE(ENTRY, nullptr) << CASE.NO;
    EXPECT_EQ(ENTRY->RADIO_LABEL, CASE.LABEL);
    EXPECT_EQ(ENTRY->GRAPH_CAPTION, CASE.CAPTION);
    EXPECT_EQ(ENTRY->KIND, CASE.KIND);
    EXPECT_EQ(ENTRY->NAME(), CASE.NAME);
  }
  // The label of test 1 ends in a blank: 5 characters of prefix, 17 of name and that blank make
  // 23.
  EXPECT_EQ(TEST_OF_NUMBER(1)->RADIO_LABEL.size(), 23u);
  EXPECT_EQ(TEST_OF_NUMBER(1)->FILTER(), ":");
  EXPECT_EQ(TEST_OF_NUMBER(3)->FILTER(), "AVERAGE:");
}

TEST(TestCatalogue, MessageCodes)
{
  EXPECT_EQ(MSG_EDIT1, 79000u);
  EXPECT_EQ(MSG_EDIT2, 79001u);
  EXPECT_EQ(MSG_RADIOBUTTON1, 79002u);
  EXPECT_EQ(MSG_RADIOBUTTON6, 79007u);
  EXPECT_EQ(MSG_BUTTON1, 79009u);
  EXPECT_EQ(MSG_BUTTON2, 79010u);
  EXPECT_EQ(MSG_BUTTON3, 79011u);
  EXPECT_EQ(MSG_BUTTON4, 79012u);
  EXPECT_EQ(MSG_OK, 80001u);
}

TEST(TestCatalogue, OnlyRadioCodesAndNumbersOneToSixNameATest)
{
  for (std::uint32_t CODE = MSG_RADIOBUTTON1; CODE <= MSG_RADIOBUTTON6; ++CODE) {
    ASSERT_NE(TEST_OF_CODE(CODE), nullptr) << CODE;
    EXPECT_EQ(TEST_OF_CODE(CODE)->NUMBER, static_cast<std::int32_t>(CODE - 79001));
  }
  // 79008 and 79013 belong to no named message; 79008 directly follows the last radio code, so it
  // catches an upper bound that is one too high.
  for (std::uint32_t CODE : {0u, MSG_EDIT1, MSG_EDIT2, 79008u, MSG_BUTTON1, MSG_BUTTON4, 79013u, MSG_OK})
    EXPECT_EQ(TEST_OF_CODE(CODE), nullptr) << CODE;
  for (std::int32_t NO : {0, 7, -1, -99})
    EXPECT_EQ(TEST_OF_NUMBER(NO), nullptr) << NO;
}

TEST(Resultat, StartsWithTheNotRunMarkAndHoldsOnlyOneToSix)
{
  const TResultat FRESH;
  // The global table is checked beside a fresh one, so a test that changes RESULTAT in the same
  // process has to put it back.
  for (const TResultat *TABLE : std::initializer_list<const TResultat *>{&FRESH, &RESULTAT}) {
    EXPECT_EQ((*TABLE)[1], -99);
    for (std::int32_t NO = 2; NO <= 6; ++NO)
      EXPECT_EQ((*TABLE)[NO], 0);
  }
  EXPECT_THROW(FRESH[0], std::out_of_range);
  EXPECT_THROW(FRESH[7], std::out_of_range);
}

TEST(Defaults, AreTheBenchmarksOwn)
{
  EXPECT_EQ(EDIT1_DEFAULT, "4");
  EXPECT_EQ(EDIT2_DEFAULT, "16");
}

} // namespace
