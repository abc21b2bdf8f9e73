#pragma once
// A list of text lines: the benchmark's output read back from its file, and the report.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// What saving a list does to a file already there.
enum class TEarlierFile { REPLACED, KEPT };

class TTextLines {
public:
  TTextLines() = default;

  // Splits at each LF, CR or CRLF; a final line break adds no empty line.
  // Lines may hold any byte, NUL included.
  static TTextLines FROM_BYTES(std::string_view BYTES);
  // Throws EFrontError when the file cannot be read.
  static TTextLines LOAD_FROM_FILE(const std::string &FILENAME);

  // Writes TEXT() whole or not at all: the file keeps its old content on any failure,
  // which throws EFrontError. With KEPT, once the new text is safely beside it, an existing
  // FILENAME is first kept under another name (KEEP_OLD_FILE); if it cannot be, nothing is
  // replaced, and should the replacing itself then fail, the earlier file stays under that name.
  void SAVE_TO_FILE(const std::string &FILENAME, TEarlierFile EARLIER = TEarlierFile::REPLACED) const;

  // Every line followed by one LF, the last included.
  std::string TEXT() const;
  void ADD(std::string_view LINE);
  std::size_t COUNT() const { return STARTS.size(); }
  // Valid until the next ADD.
  std::string_view LINE(std::size_t INDEX) const;

private:
  // All lines one after another, without their breaks, so a list of many short lines
  // costs little more than its text.
  std::string DATA;
  std::vector<std::size_t> STARTS;
};
