#include <gtest/gtest.h>

#include <cstdlib>

// The kit's tests draw real windows on Qt's offscreen platform unless told otherwise.
int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
