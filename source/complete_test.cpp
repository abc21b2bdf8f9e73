#include "ftform1.h"

#include "benchmark_run.h"
#include "complete_report.h"
#include "form_graph.h"
#include "front_error.h"
#include "test_catalogue.h"

#include "TextView.h"

namespace {

// The step's standard output; a benchmark that failed or could not be started stops the
// step with what it said last.
TTextLines RUN_STEP(const std::string &CHAINE_PARAM)
{
  TBenchmarkRun RUN = RUN_KORVANIS(CHAINE_PARAM);
  if (!RUN.SUCCEEDED) {
    const TTextLines SHOWN = TTextLines::FROM_BYTES(RUN.SHOWN_TEXT);
    throw EFrontError("korvanis failed: " + std::string(SHOWN.LINE(SHOWN.COUNT() - 1)));
  }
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
