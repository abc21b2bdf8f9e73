/*
 * Checks the way from a path to an entry_ref and back, and how BPath tidies text paths. A ref
 * holds a device, a directory and a name, so the tests vary these parts and compare the resulting
 * path or error status.
 */
#include "Path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Entry.h"
#include "KitTest.h"

namespace fs = std::filesystem;

namespace {

std::string PathOf(const entry_ref& ref) {
  BPath path;
  // Path() is null after a failure, and a std::string must not be built from null.
  if (path.SetTo(&ref) != B_OK) return "<error>";
  return path.Path();
}

}  // namespace

TEST(PathTest, RefOfAPathTurnsBackIntoIt) {
  const kittest::ScratchDirectory scratch("kit-path");
  const fs::path& directory = scratch.Path();
  entry_ref ref;
  // Nothing here creates "frontend": only the directory has to exist, not the entry.
  ASSERT_EQ(get_ref_for_path((directory / "frontend").c_str(), &ref), B_OK);
  EXPECT_STREQ(ref.name, "frontend");
  EXPECT_EQ(PathOf(ref), (directory / "frontend").string());

  entry_ref copy = ref;
  EXPECT_EQ(PathOf(copy), (directory / "frontend").string());
}

TEST(PathTest, AnEntryInTheRootDirectory) {
  entry_ref ref;
  ASSERT_EQ(get_ref_for_path("/frontend", &ref), B_OK);
  BPath path;
  ASSERT_EQ(path.SetTo(&ref), B_OK);
  EXPECT_STREQ(path.Path(), "/frontend");
  EXPECT_STREQ(path.Leaf(), "frontend");
}

TEST(PathTest, RefsThatNameNoPathFail) {
  entry_ref recorded;
  {
    // The directory lasts only for this block, while the ref recorded in it lives on and names a
    // directory that has gone.
    const kittest::ScratchDirectory gone("kit-path-gone");
    ASSERT_EQ(get_ref_for_path((gone.Path() / "x").c_str(), &recorded), B_OK);
  }

  struct Case {
    const char* what;
    entry_ref ref;
    status_t expected;
  };
  // The refs with a bad name also use the removed directory, so B_BAD_VALUE shows that the name's
  // fault is reported ahead of the missing directory.
  Case cases[] = {
      {"never made by the kit", entry_ref(12345, 987654321, "frontend"), B_ENTRY_NOT_FOUND},
      {"no name", entry_ref(recorded.device, recorded.directory, nullptr), B_BAD_VALUE},
      {"empty name", entry_ref(recorded.device, recorded.directory, ""), B_BAD_VALUE},
      {"name with a slash", entry_ref(recorded.device, recorded.directory, "a/b"), B_BAD_VALUE},
      {"directory removed since", recorded, B_ENTRY_NOT_FOUND},
      {"all zero", entry_ref(), B_BAD_VALUE},
  };
  for (const Case& c : cases) {
    BPath path;
    EXPECT_EQ(path.SetTo(&c.ref), c.expected) << c.what;
    // A failed SetTo leaves no path behind, and InitCheck repeats its status.
    EXPECT_EQ(path.Path(), nullptr) << c.what;
    EXPECT_EQ(path.InitCheck(), c.expected) << c.what;
  }
  BPath path;
  // The cast selects the version of SetTo that takes an entry_ref pointer.
  EXPECT_EQ(path.SetTo(static_cast<const entry_ref*>(nullptr)), B_BAD_VALUE);
}

TEST(PathTest, RefForAMissingDirectoryFails) {
  entry_ref ref;
  EXPECT_EQ(get_ref_for_path("/no/such/directory/file", &ref), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(get_ref_for_path("", &ref), B_BAD_VALUE);
  EXPECT_EQ(get_ref_for_path(nullptr, &ref), B_BAD_VALUE);
}

TEST(PathTest, TextPathsAreMadeAbsoluteAndPlain) {
  // A relative path is completed from the current directory, so the expected text is worked out at
  // run time.
  const std::string cwd = fs::current_path().string();
  struct Case {
    const char* given;
    std::string expected;
  } cases[] = {
      {"/boot/home/bench/frontend", "/boot/home/bench/frontend"},
      {"/boot/home//bench/./frontend", "/boot/home/bench/frontend"},
      {"/boot/home/bench/", "/boot/home/bench"},
      {"/", "/"},
      {"icones", (fs::path(cwd) / "icones").string()},
  };
  for (const Case& c : cases) {
    // Doubled slashes, "." parts and a trailing slash go, but the root keeps its only slash.
    BPath path(c.given);
    ASSERT_EQ(path.InitCheck(), B_OK) << c.given;
    EXPECT_EQ(std::string(path.Path()), c.expected) << c.given;
  }
  BPath copy(BPath("/a/b"));
  EXPECT_STREQ(copy.Path(), "/a/b");
  BPath none;
  EXPECT_EQ(none.Path(), nullptr);
  // A path never set has its own status, distinct from those of a failed SetTo.
  EXPECT_EQ(none.InitCheck(), B_NO_INIT);
}
