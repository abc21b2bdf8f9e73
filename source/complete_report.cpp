/*
 * Builds the report in memory, header first, then one benchmark run per catalogue entry, whose
 * output TRAITEMENT_TEST averages into it. Showing progress and running the benchmark are the
 * caller's callbacks, so no window is needed here. An exception from a step or from the save
 * leaves through STOPPED as one EFrontError.
 */
#include "complete_report.h"

#include "front_error.h"
#include "result_file.h"
#include "test_catalogue.h"
#include "traitement_test.h"

#include <exception>

namespace {

[[noreturn]] void STOPPED(std::string_view WHERE, const std::exception &FAILURE)
{
  // COMPLETE_TEST runs the steps only while RESULTAT[1] is RESULTAT_NOT_RUN; test 1's figure left
  // over from a stop at step 4 would make the next press skip them.
  RESULTAT = TResultat{};
  throw EFrontError("Complet test stopped " + std::string(WHERE) + ": " + FAILURE.what());
}

} // namespace

void ADD_REPORT_HEADER(TTextLines &TOTAL)
{
  for (const std::string &LINE : report::header_lines())
    TOTAL.ADD(LINE);
}

std::string STEP_PROGRESS_TEXT(std::int32_t NO_TEST)
{
  return "Current test step  " + std::to_string(NO_TEST) + "/" + std::to_string(TEST_CATALOGUE.size()) +
         " ......wait please";
}

std::string STEP_CHAINE_PARAM(std::int32_t NO_TEST) { return "-b" + std::to_string(NO_TEST); }

TTextLines RUN_COMPLETE_TEST(const TShowProgress &SHOW_PROGRESS, const TRunStep &RUN_STEP,
                             const std::string &REPORT_PATH)
{
  TTextLines TOTAL;
  ADD_REPORT_HEADER(TOTAL);
  for (const TTestEntry &TEST : TEST_CATALOGUE) {
    const std::int32_t NO_TEST = TEST.NUMBER;
    try {
      SHOW_PROGRESS(STEP_PROGRESS_TEXT(NO_TEST));
      const TTextLines FIL = RUN_STEP(STEP_CHAINE_PARAM(NO_TEST));
      TRAITEMENT_TEST(NO_TEST, FIL, TOTAL);
    } catch (const std::exception &FAILURE) {
      STOPPED("at step " + std::to_string(NO_TEST) + "/" + std::to_string(TEST_CATALOGUE.size()), FAILURE);
    }
  }
  try {
    // Saved only after the loop, so a stop at step 4 never touches the report on disk.
    TOTAL.SAVE_TO_FILE(REPORT_PATH, TEarlierFile::KEPT);
  } catch (const std::exception &FAILURE) {
    STOPPED("before the report was saved", FAILURE);
  }
  return TOTAL;
}
