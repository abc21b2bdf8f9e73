#include "complete_report.h"

#include "front_error.h"
#include "report_texts.h"
#include "test_catalogue.h"
#include "traitement_test.h"

#include <exception>

namespace {

const std::string RULE(103, '-');

[[noreturn]] void STOPPED(std::string_view WHERE, const std::exception &FAILURE)
{
  RESULTAT = TResultat{};
  throw EFrontError("Complet test stopped " + std::string(WHERE) + ": " + FAILURE.what());
}

} // namespace

std::string_view REPORT_CONTACT() { return KORVANIS_REPORT_CONTACT; }

std::string_view REPORT_SIGNATURE() { return KORVANIS_REPORT_SIGNATURE; }

void ADD_REPORT_HEADER(TTextLines &TOTAL)
{
  TOTAL.ADD("Processor\t\t\t: ");
  TOTAL.ADD("Speed (Ghz)\t\t: ");
  TOTAL.ADD("Chipset        \t\t: ");
  TOTAL.ADD("Memory type \t\t: ");
  TOTAL.ADD("OS\t\t\t\t\t: ");
  TOTAL.ADD(RULE);
  TOTAL.ADD("Please complet this file and send it to me : " + std::string(REPORT_CONTACT()));
  TOTAL.ADD("this is to create a database of result to show comparative statistic.");
  TOTAL.ADD("What you see now could be found in result.txt in the GUI's directory");
  TOTAL.ADD("Thanks for your help.");
  TOTAL.ADD(REPORT_SIGNATURE());
  TOTAL.ADD(RULE);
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
    TOTAL.SAVE_TO_FILE(REPORT_PATH);
  } catch (const std::exception &FAILURE) {
    STOPPED("before the report was saved", FAILURE);
  }
  return TOTAL;
}
