#pragma once
// The codes the main window's controls send, the six tests (report/'s catalogue) with their radio
// buttons, the two parameter defaults and the results table. Windows and handler take these from here.

#include "catalogue.h"

#include <array>
#include <cstdint>
#include <string_view>

// Message codes of the main window's controls; 79008 is sent by no control.
inline constexpr std::uint32_t MSG_EDIT1 = 79000;
inline constexpr std::uint32_t MSG_EDIT2 = 79001;
inline constexpr std::uint32_t MSG_RADIOBUTTON1 = 79002;
inline constexpr std::uint32_t MSG_RADIOBUTTON2 = 79003;
inline constexpr std::uint32_t MSG_RADIOBUTTON3 = 79004;
inline constexpr std::uint32_t MSG_RADIOBUTTON4 = 79005;
inline constexpr std::uint32_t MSG_RADIOBUTTON5 = 79006;
inline constexpr std::uint32_t MSG_RADIOBUTTON6 = 79007;
inline constexpr std::uint32_t MSG_BUTTON1 = 79009; // "Quit"
inline constexpr std::uint32_t MSG_BUTTON2 = 79010; // "Launch"
inline constexpr std::uint32_t MSG_BUTTON3 = 79011; // "About"
inline constexpr std::uint32_t MSG_BUTTON4 = 79012; // "Complet test"
// Sent by the Ok buttons of the graph and About windows.
inline constexpr std::uint32_t MSG_OK = 80001;

// The benchmark's own defaults for -g (gigabytes per pass) and -m (megabytes per array).
inline constexpr std::string_view EDIT1_DEFAULT = report::default_gigabytes;
inline constexpr std::string_view EDIT2_DEFAULT = report::default_megabytes;

// A test of the catalogue with its radio button in the main window.
struct TTestEntry {
  std::int32_t NUMBER;          // -b value, index into RESULTAT, step of the complete test
  std::string_view RADIO_NAME;  // view name of its radio button
  std::string_view RADIO_LABEL; // text of its radio button
  std::uint32_t CODE;           // what its radio button sends
  std::string_view ALGO_TEXT;   // the -b value as text
  std::string_view GRAPH_CAPTION;
  report::test_kind KIND;

  // What a line of the test's output holds when it counts towards the average.
  constexpr std::string_view FILTER() const { return report::line_filter(KIND); }
};

inline constexpr std::array<std::string_view, 6> RADIO_NAMES{"RADIOBUTTON1", "RADIOBUTTON2", "RADIOBUTTON3",
                                                             "RADIOBUTTON4", "RADIOBUTTON5", "RADIOBUTTON6"};

inline constexpr std::array<TTestEntry, 6> TEST_CATALOGUE = [] {
  static_assert(report::catalogue.size() == RADIO_NAMES.size());
  std::array<TTestEntry, 6> ENTRIES{};
  for (std::size_t I = 0; I < ENTRIES.size(); ++I) {
    const report::test_entry &TEST = report::catalogue[I];
    ENTRIES[I] = {
        TEST.number,  RADIO_NAMES[I],     TEST.radio_label,    MSG_RADIOBUTTON1 + static_cast<std::uint32_t>(I),
        TEST.b_value, TEST.graph_caption, TEST.kind};
  }
  return ENTRIES;
}();

// The entry of test NO, or nullptr when there is no such test.
const TTestEntry *TEST_OF_NUMBER(std::int32_t NO);
// The entry whose radio button sends CODE, or nullptr for any other code.
const TTestEntry *TEST_OF_CODE(std::uint32_t CODE);

// Averages of the complete test, truncated, indexed 1 to 6 by test number.
inline constexpr std::int32_t RESULTAT_NOT_RUN = -99; // element 1 before any complete test

struct TResultat {
  std::array<std::int32_t, 6> ELEMENTS{RESULTAT_NOT_RUN, 0, 0, 0, 0, 0};

  // Throws std::out_of_range for an index outside 1 to 6.
  std::int32_t &operator[](std::int32_t NO) { return ELEMENTS.at(static_cast<std::size_t>(NO) - 1); }
  std::int32_t operator[](std::int32_t NO) const { return ELEMENTS.at(static_cast<std::size_t>(NO) - 1); }
};

// Written only by the complete test, before the graph window exists; read by the graph window.
extern TResultat RESULTAT;
