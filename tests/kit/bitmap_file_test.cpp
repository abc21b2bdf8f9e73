/*
 * Writes image files to a scratch directory and loads them through BTranslationUtils, then checks
 * bitmaps made directly from bounds. The fixture saves one good PNG and one good JPEG before each
 * test. The damaged files are cut or altered from those two, so they fail at different depths of
 * decoding. The loader hands over a bitmap the caller must delete, or null.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "Bitmap.h"
#include "KitTest.h"
#include "TranslationUtils.h"

namespace fs = std::filesystem;

namespace {

class BitmapFileTest : public testing::Test {
 protected:
  void SetUp() override {
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    // A failed assertion in SetUp skips the test body, so no test runs without its sample files.
    ASSERT_TRUE(image.save(Path("good.png").c_str(), "PNG"));
    ASSERT_TRUE(image.save(Path("good.jpeg").c_str(), "JPEG", 95));
  }
  // Returns a temporary string; the callers' c_str() stays valid only until the end of the full
  // expression.
  std::string Path(const char* name) const { return (fDirectory.Path() / name).string(); }

  std::string Bytes(const char* name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  void Write(const char* name, const std::string& bytes) const {
    // The unnamed stream closes at the end of the statement, so the bytes are in the file before
    // anyone reads it.
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }

  // GoogleTest makes a new fixture for each test, so each gets its own directory and sees no files
  // from another.
  kittest::ScratchDirectory fDirectory{"kit-bitmap"};
};

}  // namespace

TEST_F(BitmapFileTest, ReadsPngAndJpeg) {
  for (const char* name : {"good.png", "good.jpeg"}) {
    std::unique_ptr<BBitmap> bitmap(BTranslationUtils::GetBitmapFile(Path(name).c_str()));
    ASSERT_NE(bitmap, nullptr) << name;
    EXPECT_EQ(bitmap->InitCheck(), B_OK);
    EXPECT_EQ(bitmap->Bounds(), BRect(0, 0, 29, 19)) << name;
    // Points at column 5 of row 5, at 4 bytes a pixel. Rows are stepped by BytesPerRow because
    // they may be longer than 30 * 4 bytes.
    const auto* pixel = static_cast<const uint8*>(bitmap->Bits()) + 5 * bitmap->BytesPerRow() + 5 * 4;
    // Stored as B, G, R, A in memory.
    EXPECT_NEAR(pixel[2], 10, 4) << name;
    // The margin of 4 is for JPEG, which does not keep colours exactly.
    EXPECT_NEAR(pixel[1], 200, 4) << name;
    EXPECT_NEAR(pixel[0], 30, 4) << name;
  }
}

TEST_F(BitmapFileTest, BadFilesGiveNoBitmap) {
  const std::string png = Bytes("good.png");
  const std::string jpeg = Bytes("good.jpeg");
  Write("empty.png", "");
  Write("garbage.png", std::string(300, '\x5a'));
  Write("half.png", png.substr(0, png.size() / 2));
  // A PNG's signature is 8 bytes, and its header chunk takes 25 more, hence the 33 of the next
  // file.
  Write("signature-only.png", png.substr(0, 8));
  Write("header-only.png", png.substr(0, 33));
  Write("half.jpeg", jpeg.substr(0, jpeg.size() / 2));
  Write("start-only.jpeg", jpeg.substr(0, 4));
  std::string flipped = png;
  // Inverts the bytes between the header and the closing 12-byte IEND chunk, so the file still
  // begins and ends like a PNG while its contents are broken.
  for (size_t i = 40; i < flipped.size() - 12; ++i) flipped[i] = static_cast<char>(~flipped[i]);
  Write("corrupt.png", flipped);
  fs::create_directories(fDirectory.Path() / "directory.png");

  for (const char* name : {"missing.png", "empty.png", "garbage.png", "half.png", "signature-only.png",
                           "header-only.png", "half.jpeg", "start-only.jpeg", "corrupt.png", "directory.png"}) {
    std::unique_ptr<BBitmap> bitmap(BTranslationUtils::GetBitmapFile(Path(name).c_str()));
    EXPECT_EQ(bitmap, nullptr) << name;
  }
  // A null path and an empty one are refused like a missing file.
  EXPECT_EQ(BTranslationUtils::GetBitmapFile(nullptr), nullptr);
  EXPECT_EQ(BTranslationUtils::GetBitmapFile(""), nullptr);
}

TEST(BitmapTest, MadeWithBoundsAndSpace) {
  BBitmap bitmap(BRect(0, 0, 3, 1), B_RGB32);
  ASSERT_EQ(bitmap.InitCheck(), B_OK);
  EXPECT_EQ(bitmap.Bounds(), BRect(0, 0, 3, 1));
  EXPECT_EQ(bitmap.ColorSpace(), B_RGB32);
  // Four pixels of 4 bytes need 16; more is allowed because rows may be padded.
  EXPECT_GE(bitmap.BytesPerRow(), 16);
  EXPECT_NE(bitmap.Bits(), nullptr);

  // A default BRect has its right edge left of its left one, so it holds no pixels: the object
  // exists but has no memory and reports an error.
  BBitmap empty(BRect(), B_RGB32);
  EXPECT_NE(empty.InitCheck(), B_OK);
  EXPECT_FALSE(empty.IsValid());
  EXPECT_EQ(empty.Bits(), nullptr);
}
