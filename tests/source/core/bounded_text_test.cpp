/*
 * Checks that texts are cut to 255 bytes without splitting a UTF-8 character, both for a single
 * text and for one joined from parts.
 */
#include "bounded_text.h"

#include <gtest/gtest.h>

namespace {

TEST(BoundedText, KeepsTheFirst255Bytes)
{
  struct TCase {
    std::string TEXT;
    std::string EXPECTED;
  };
  // 254 letters and a two-byte character make 256 bytes; a cut at 255 would keep half the
  // character, so 254 remain.
  const std::string A254(254, 'a'), A255(255, 'a');
  const TCase CASES[] = {
      {"", ""},
      {"-b1 -g4 -m16", "-b1 -g4 -m16"},
      {A255, A255},
      {A255 + "b", A255},
      {std::string(100000, 'x'), std::string(255, 'x')},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      // A character cut in half is left out whole.
      {A254 + "\xC3\xA9", A254},
      {std::string(253, 'a') + "\xE2\x82\xAC", std::string(253, 'a')},
      {std::string(252, 'a') + "\xF0\x9F\x98\x80", std::string(252, 'a')},
      {A255 + "\xC3\xA9", A255},
      // Bytes that are no UTF-8 are cut like any others.
      {std::string(300, '\x80'), std::string(255, '\x80')},
  };
  for (const TCase &CASE : CASES) {
    EXPECT_EQ(BOUNDED(CASE.TEXT), CASE.EXPECTED) << CASE.TEXT.size();
  }
}

TEST(BoundedText, AJoinKeepsTheBeginningOfTheWhole)
{
  // "-b1 -g" takes 6 bytes, which leaves room for 249 nines and none for " -m16".
  const std::string LONG(300, '9');
  EXPECT_EQ(BOUNDED_JOIN({"-b", "1", " -g", "4", " -m", "16"}), "-b1 -g4 -m16");
  EXPECT_EQ(BOUNDED_JOIN({"-b", "1", " -g", LONG, " -m", "16"}), BOUNDED("-b1 -g" + LONG));
  EXPECT_EQ(BOUNDED_JOIN({"korvanis ", LONG, "......wait please"}).size(), 255u);
}

} // namespace
