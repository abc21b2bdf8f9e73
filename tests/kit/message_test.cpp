/*
 * Checks that BMessage stores typed fields by name, reports each kind of failed lookup with its
 * own status, and shares no fields with its copies.
 */
#include "Message.h"

#include <gtest/gtest.h>

TEST(MessageTest, FieldsKeepTheirTypeAndFirstValue) {
  BMessage message(79010);
  EXPECT_TRUE(message.IsEmpty());
  ASSERT_EQ(message.AddInt32("n", 7), B_OK);
  // A second value under a name is accepted if the type matches; FindInt32 below still returns the
  // first, 7.
  ASSERT_EQ(message.AddInt32("n", 8), B_OK);
  ASSERT_EQ(message.AddString("text", "Launch"), B_OK);
  ASSERT_EQ(message.AddBool("on", true), B_OK);
  int anchor = 0;
  ASSERT_EQ(message.AddPointer("where", &anchor), B_OK);
  // The name "n" already holds int32 values, so a string is refused.
  EXPECT_EQ(message.AddString("n", "x"), B_BAD_TYPE);

  int32 n = 0;
  const char* text = nullptr;
  bool on = false;
  void* where = nullptr;
  EXPECT_EQ(message.FindInt32("n", &n), B_OK);
  EXPECT_EQ(n, 7);
  EXPECT_EQ(message.FindString("text", &text), B_OK);
  EXPECT_STREQ(text, "Launch");
  EXPECT_EQ(message.FindBool("on", &on), B_OK);
  EXPECT_TRUE(on);
  EXPECT_EQ(message.FindPointer("where", &where), B_OK);
  // The address itself comes back, not a copy of what it points to.
  EXPECT_EQ(where, &anchor);

  EXPECT_EQ(message.FindInt32("text", &n), B_BAD_TYPE);
  EXPECT_EQ(message.FindInt32("absent", &n), B_NAME_NOT_FOUND);
  EXPECT_EQ(message.FindInt32(nullptr, &n), B_BAD_VALUE);
  EXPECT_TRUE(message.HasField("on"));
  EXPECT_FALSE(message.HasField("off"));
}

TEST(MessageTest, CopiesAreIndependent) {
  BMessage original(1);
  original.AddString("text", "first");
  BMessage copy(original);
  // With the original's fields gone, the copy can only answer from its own.
  original.MakeEmpty();
  original.AddString("text", "second");
  const char* text = nullptr;
  ASSERT_EQ(copy.FindString("text", &text), B_OK);
  EXPECT_STREQ(text, "first");
  EXPECT_EQ(copy.what, 1u);

  BMessage assigned(2);
  // Assignment replaces the code, 2, as well as the fields.
  assigned = copy;
  EXPECT_EQ(assigned.what, 1u);
  ASSERT_EQ(assigned.FindString("text", &text), B_OK);
  EXPECT_STREQ(text, "first");
}
