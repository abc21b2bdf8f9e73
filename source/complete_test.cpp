#include "ftform1.h"

#include "benchmark_run.h"
#include "complete_report.h"
#include "form_graph.h"
#include "front_error.h"
#include "test_catalogue.h"

#include "TextView.h"

#include <string_view>

namespace {

// The last line of TEXT that holds more than blanks, where a failing program says why.
std::string_view LAST_WORDS(const TTextLines &TEXT)
{
  for (std::size_t I = TEXT.COUNT(); I > 0; --I)
    if (TEXT.LINE(I - 1).find_first_not_of(" \t") != std::string_view::npos)
      return TEXT.LINE(I - 1);
  return "it wrote nothing";
}

// The step's standard output. Figures from a benchmark that failed or could not be started
// are not to be trusted, so that stops the step.
TTextLines RUN_STEP(const std::string &CHAINE_PARAM)
{
  TBenchmarkRun RUN = RUN_KORVANIS(CHAINE_PARAM);
  if (!RUN.SUCCEEDED)
    throw EFrontError("korvanis failed: " + std::string(LAST_WORDS(TTextLines::FROM_BYTES(RUN.SHOWN_TEXT))));
  return std::move(RUN.OUTPUT);
}

} // namespace

void TForm1::COMPLETE_TEST()
{
  if (RESULTAT[1] == RESULTAT_NOT_RUN) {
    const TTextLines TOTAL = RUN_COMPLETE_TEST([this](const std::string &MESS) { SHOW_PROGRESS(MESS); }, RUN_STEP);
    MEMO1->SetText(TOTAL.TEXT().c_str());
  }
  if (GRAPH == nullptr) {
    GRAPH = new TForm_Graph();
    GRAPH->AddToSubset(this);
  }
  GRAPH->Show();
}
