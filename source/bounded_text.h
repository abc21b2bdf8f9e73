#pragma once
// Texts of the handler (the argument text, the progress text, a control's text as read)
// hold at most 255 characters; longer ones keep their beginning, silently.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

inline constexpr std::size_t TEXT_LIMIT = 255;

// The first TEXT_LIMIT bytes of TEXT. When the cut would split a UTF-8 character it
// moves back to that character's start, so a typed text never ends in half a character.
inline std::string BOUNDED(std::string_view TEXT)
{
  if (TEXT.size() <= TEXT_LIMIT)
    return std::string(TEXT);
  auto BYTE = [&](std::size_t I) { return static_cast<unsigned char>(TEXT[I]); };
  std::size_t CUT = TEXT_LIMIT;
  if ((BYTE(CUT) & 0xC0) == 0x80) {
    // A UTF-8 character has at most three continuation bytes after its lead byte.
    for (std::size_t LEAD = CUT - 1; LEAD + 3 >= CUT; --LEAD) {
      if ((BYTE(LEAD) & 0xC0) == 0xC0) {
        CUT = LEAD;
        break;
      }
      if ((BYTE(LEAD) & 0xC0) != 0x80)
        break;
    }
  }
  return std::string(TEXT.substr(0, CUT));
}

// The parts joined, then bounded: a chain of joins keeps the beginning of the whole.
inline std::string BOUNDED_JOIN(std::initializer_list<std::string_view> PARTS)
{
  std::string WHOLE;
  for (std::string_view PART : PARTS) {
    WHOLE += PART;
    if (WHOLE.size() > TEXT_LIMIT)
      break; // the rest cannot reach the kept part
  }
  return BOUNDED(WHOLE);
}
