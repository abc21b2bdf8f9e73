#pragma once
// One run of the korvanis benchmark from the application's directory, for the single run
// and for each step of the complete test.

#include "text_lines.h"

#include <string>
#include <string_view>

struct TBenchmarkRun {
  bool SUCCEEDED = false; // the benchmark ran and ended with status 0
  TTextLines OUTPUT;      // its standard output
  // What the results area shows: the standard output when it succeeded, else the
  // standard output followed by the standard error, so the reason is in sight; when the
  // standard error is empty because nothing could be written where it goes, that reason.
  std::string SHOWN_TEXT;
};

// The argument text of a single run for the shell: -bALGO, then -g and -m each followed by
// its parameter text as typed, each option one word whatever the text holds.
std::string SINGLE_RUN_COMLINE(std::string_view ALGO, std::string_view EDIT1_TEXT, std::string_view EDIT2_TEXT);

// Runs APP_DIRECTORY + "/korvanis " with CHAINE_PARAM, a text for the shell, and waits for it.
// Its streams go to temporary files of its own, which are gone again when this returns.
// Throws EFrontError when they cannot be made or read back.
TBenchmarkRun RUN_KORVANIS(const std::string &CHAINE_PARAM);
