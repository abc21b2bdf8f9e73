#pragma once
// The complete test without its window: the report's header, the six steps in order and the
// report file. The window supplies how a step's text is shown and how the benchmark is run.

#include "text_lines.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

inline constexpr std::string_view REPORT_FILENAME = "result.txt";

// Lines 1 to 12 of the report (report/'s layout), the user's blanks, the request and the two rules.
void ADD_REPORT_HEADER(TTextLines &TOTAL);

// "Current test step  N/6 ......wait please".
std::string STEP_PROGRESS_TEXT(std::int32_t NO_TEST);
// "-bN": the benchmark runs at its own defaults.
std::string STEP_CHAINE_PARAM(std::int32_t NO_TEST);

// Shows MESS before the step's run starts.
using TShowProgress = std::function<void(const std::string &MESS)>;
// Runs the benchmark with CHAINE_PARAM and gives back its standard output; throws on failure.
using TRunStep = std::function<TTextLines(const std::string &CHAINE_PARAM)>;

// Tests 1 to 6 in order, each averaged into the report and RESULTAT, then the report saved
// whole to REPORT_PATH, an earlier report kept beside it (KEEP_OLD_FILE), and returned. On any
// failure nothing counts as done: RESULTAT is back to its initial state, REPORT_PATH is as it
// was, and EFrontError says which step stopped and why.
TTextLines RUN_COMPLETE_TEST(const TShowProgress &SHOW_PROGRESS, const TRunStep &RUN_STEP,
                             const std::string &REPORT_PATH = std::string(REPORT_FILENAME));
