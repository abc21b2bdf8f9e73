// The window tests run on Qt's offscreen platform, inside the application object they
// would have in the program.
#include "mon_application.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char **argv)
{
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  TMonApplication APPLICATION;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
