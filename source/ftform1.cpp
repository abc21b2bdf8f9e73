/*
 * Builds the window's view tree and answers its controls, which send their message codes to the
 * window. A radio button's code changes only ALGO, while Launch, About and Complet test each call
 * one method. A run blocks the window's own thread until the benchmark ends, so the progress text
 * has to be drawn first. Results, progress and failures all go to MEMO1, each replacing the text
 * before it.
 */
#include "ftform1.h"

#include "benchmark_run.h"
#include "bounded_text.h"
#include "form_about.h"
#include "test_catalogue.h"

#include "Box.h"
#include "Button.h"
#include "InterfaceDefs.h"
#include "Message.h"
#include "RadioButton.h"
#include "ScrollView.h"
#include "StringView.h"
#include "TextControl.h"
#include "TextView.h"

#include <exception>
#include <memory>

app_info SAPPINFO;
std::string APP_DIRECTORY;
TForm1 *FORM1 = nullptr;

namespace {

constexpr uint32 FOLLOW_LEFT_TOP = B_FOLLOW_LEFT | B_FOLLOW_TOP;
constexpr uint32 DRAW_AND_NAVIGATE = B_WILL_DRAW | B_NAVIGABLE;

// Panel grey, then the last child of PARENT. Until it is there the view is ours alone, so a
// failure on the way disposes of it; once added, the window disposes of it.
template <class TParent, class TViewClass> TViewClass *PLACE(TParent *PARENT, std::unique_ptr<TViewClass> VIEW)
{
  VIEW->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
  PARENT->AddChild(VIEW.get());
  return VIEW.release();
}

std::unique_ptr<BBox> FANCY_BOX(BRect FRAME, const char *NAME, const char *LABEL)
{
  auto BOX = std::make_unique<BBox>(FRAME, NAME, FOLLOW_LEFT_TOP, DRAW_AND_NAVIGATE);
  BOX->SetLabel(LABEL);
  BOX->SetBorder(B_FANCY_BORDER);
  return BOX;
}

std::unique_ptr<BTextControl> PARAMETER_FIELD(BRect FRAME, const char *NAME, std::string_view TEXT, uint32 CODE)
{
  const std::string INITIAL(TEXT);
  // The control takes over the BMessage. Its own label is a blank and the divider at 0 leaves that
  // no width, so the text box starts at the left edge; LABEL2 and LABEL3 hold the visible
  // captions.
  auto FIELD = std::make_unique<BTextControl>(FRAME, NAME, " ", INITIAL.c_str(), new BMessage(CODE), FOLLOW_LEFT_TOP,
                                              DRAW_AND_NAVIGATE);
  FIELD->SetDivider(0);
  return FIELD;
}

std::unique_ptr<BButton> COMMAND_BUTTON(BRect FRAME, const char *NAME, const char *LABEL, uint32 CODE)
{
  return std::make_unique<BButton>(FRAME, NAME, LABEL, new BMessage(CODE), FOLLOW_LEFT_TOP, DRAW_AND_NAVIGATE);
}

// The radio buttons' frames in the " Benchmark " box, in test order.
constexpr BRect RADIO_FRAMES[] = {
    {12, 18, 165, 35},  {12, 42, 141, 59},   {12, 66, 125, 83},
    {12, 90, 165, 107}, {12, 114, 149, 131}, {12, 138, 125, 155},
};
BRadioButton *TForm1::*const RADIO_FIELDS[] = {
    &TForm1::RADIOBUTTON1, &TForm1::RADIOBUTTON2, &TForm1::RADIOBUTTON3,
    &TForm1::RADIOBUTTON4, &TForm1::RADIOBUTTON5, &TForm1::RADIOBUTTON6,
};
static_assert(std::size(RADIO_FRAMES) == TEST_CATALOGUE.size() && std::size(RADIO_FIELDS) == TEST_CATALOGUE.size());

// One line however the failure put it: the results area is no place for a report.
std::string FAILURE_LINE(const char *WHAT)
{
  std::string LINE = BOUNDED(WHAT);
  for (char &C : LINE)
    if (C == '\n' || C == '\r')
      C = ' ';
  return LINE;
}

} // namespace

TForm1::TForm1(const char *TITLE, window_type TYPE, uint32 FLAGS, uint32 WORKSPACES)
    : BWindow(BRect(382, 122, 783, 720), TITLE, TYPE, FLAGS, WORKSPACES)
{
  AVIEW = PLACE(this, std::make_unique<BView>(BRect(0, 0, 401, 632), "aView", B_FOLLOW_ALL, B_WILL_DRAW));
  LABEL1 = PLACE(AVIEW, std::make_unique<BStringView>(BRect(8, 8, 112, 21), "Label1", "KORvanis GUI", FOLLOW_LEFT_TOP,
                                                      DRAW_AND_NAVIGATE));
  GROUPBOX1 = PLACE(AVIEW, FANCY_BOX(BRect(8, 32, 385, 281), "GroupBox1", " Parameters "));
  LABEL2 = PLACE(GROUPBOX1, std::make_unique<BStringView>(BRect(16, 198, 209, 211), "LABEL2",
                                                          "Gbytes per pass (defaut is 4) -g :", FOLLOW_LEFT_TOP,
                                                          DRAW_AND_NAVIGATE));
  LABEL3 = PLACE(GROUPBOX1, std::make_unique<BStringView>(BRect(16, 222, 197, 235), "LABEL3",
                                                          "Mbytes per array (default is 16) -m :", FOLLOW_LEFT_TOP,
                                                          DRAW_AND_NAVIGATE));
  EDIT1 = PLACE(GROUPBOX1, PARAMETER_FIELD(BRect(192, 192, 265, 213), "EDIT1", EDIT1_DEFAULT, MSG_EDIT1));
  EDIT2 = PLACE(GROUPBOX1, PARAMETER_FIELD(BRect(192, 216, 265, 237), "EDIT2", EDIT2_DEFAULT, MSG_EDIT2));
  // Child frames count from the parent's corner: (16, 24) inside GROUPBOX1, itself at (8, 32),
  // puts this box at (24, 56) in AVIEW.
  GROUPBOX2 = PLACE(GROUPBOX1, FANCY_BOX(BRect(16, 24, 353, 185), "GROUPBOX2", " Benchmark "));
  for (std::size_t I = 0; I < TEST_CATALOGUE.size(); ++I) {
    const TTestEntry &TEST = TEST_CATALOGUE[I];
    const std::string NAME(TEST.RADIO_NAME);
    const std::string LABEL(TEST.RADIO_LABEL);
    this->*RADIO_FIELDS[I] =
        PLACE(GROUPBOX2, std::make_unique<BRadioButton>(RADIO_FRAMES[I], NAME.c_str(), LABEL.c_str(),
                                                        new BMessage(TEST.CODE), FOLLOW_LEFT_TOP, DRAW_AND_NAVIGATE));
  }
  GROUPBOX3 = PLACE(AVIEW, FANCY_BOX(BRect(8, 288, 385, 561), "GroupBox3", " Results "));
  // The text rectangle is 500 wide but the view only 361 - 8 = 353, so lines wrap beyond the
  // visible edge and the horizontal scroll bar has something to reach.
  MEMO1_RECT = BRect(0, 0, 500, 257);
  auto MEMO = std::make_unique<BTextView>(BRect(8, 16, 361, 257), "MEMO1", MEMO1_RECT, B_FOLLOW_ALL,
                                          B_WILL_DRAW | B_PULSE_NEEDED | B_FULL_UPDATE_ON_RESIZE);
  // The text view and its scroll view keep their own colours.
  auto SCROLL =
      std::make_unique<BScrollView>("MEMO1_scroll", MEMO.get(), B_FOLLOW_ALL,
                                    B_WILL_DRAW | B_PULSE_NEEDED | B_FRAME_EVENTS, true, true, B_PLAIN_BORDER);
  // Without this release the text view would have two owners and be deleted twice. SCROLL holds
  // the pair until AddChild().
  MEMO1 = MEMO.release(); // a child of the scroll view from here on
  GROUPBOX3->AddChild(SCROLL.get());
  MEMO1_SCROLL = SCROLL.release();
  BUTTON1 = PLACE(AVIEW, COMMAND_BUTTON(BRect(312, 568, 385, 593), "Button1", "Quit", MSG_BUTTON1));
  BUTTON2 = PLACE(AVIEW, COMMAND_BUTTON(BRect(8, 568, 83, 593), "Button2", "Launch", MSG_BUTTON2));
  BUTTON3 = PLACE(AVIEW, COMMAND_BUTTON(BRect(210, 568, 283, 593), "Button3", "About", MSG_BUTTON3));
  BUTTON4 = PLACE(AVIEW, COMMAND_BUTTON(BRect(110, 568, 193, 593), "Button4", "Complet test", MSG_BUTTON4));

  // SetValue() sends no message, so MessageReceived() does not hear of this choice; ALGO is set to
  // the first test's value below to agree with it.
  RADIOBUTTON1->SetValue(B_CONTROL_ON);
  MEMO1->SetStylable(false);
  MEMO1->SetWordWrap(true);
  MEMO1->MakeSelectable(true);
  MEMO1->SetText("", nullptr);
  MEMO1->MakeFocus(true);
  // Built whole, then moved in: assigning the view itself trips a false -Wrestrict in GCC 12 at -O3.
  ALGO = std::string(TEST_CATALOGUE[0].ALGO_TEXT);
}

void TForm1::MessageReceived(BMessage *MESSAGE)
{
  BWindow::MessageReceived(MESSAGE);
  try {
    // The test codes live in the catalogue, so they are looked up there and not listed in the
    // switch. The edit fields' codes fall through to the default: their text is read at launch.
    if (const TTestEntry *TEST = TEST_OF_CODE(MESSAGE->what)) {
      ALGO = TEST->ALGO_TEXT;
      return;
    }
    switch (MESSAGE->what) {
    case MSG_BUTTON1:
      Quit(); // the window goes once this handler returns
      return;
    case MSG_BUTTON2:
      SINGLE_TEST_RUN();
      return;
    case MSG_BUTTON3:
      SHOW_ABOUT();
      return;
    case MSG_BUTTON4:
      COMPLETE_TEST();
      return;
    default:
      return;
    }
  } catch (const std::exception &FAILURE) {
    // The press is abandoned; the window goes on.
    MEMO1->SetText(FAILURE_LINE(FAILURE.what()).c_str());
  }
}

void TForm1::SINGLE_TEST_RUN()
{
  const std::string EDIT1_TEXT = BOUNDED(EDIT1->Text());
  const std::string EDIT2_TEXT = BOUNDED(EDIT2->Text());
  // For display only. With ALGO "1" and 255 bytes in the first field, "-b1 -g" takes 6, so 249 of
  // them stay and -m drops out of the shown line, though the run still gets it.
  const std::string CHAINE_PARAM = BOUNDED_JOIN({"-b", ALGO, " -g", EDIT1_TEXT, " -m", EDIT2_TEXT});
  SHOW_PROGRESS(BOUNDED_JOIN({"korvanis ", CHAINE_PARAM, "......wait please"}));
  // The shell gets the texts whole and quoted: a cut would break the quoting.
  const TBenchmarkRun RUN = RUN_KORVANIS(SINGLE_RUN_COMLINE(ALGO, EDIT1_TEXT, EDIT2_TEXT));
  // A benchmark that fails still comes back here, with its error text in SHOWN_TEXT; trouble with
  // the temporary files throws instead, and MessageReceived() shows that.
  MEMO1->SetText(RUN.SHOWN_TEXT.c_str());
}

void TForm1::SHOW_ABOUT()
{
  if (ABOUT == nullptr) {
    ABOUT = new TForm_About();
    ABOUT->AddToSubset(this);
  }
  ABOUT->Show();
}

void TForm1::SHOW_PROGRESS(const std::string &MESS)
{
  MEMO1->SetText(MESS.c_str());
  // Otherwise the new text might be drawn only once the handler is back in the message loop, after
  // the run. This call has to come from the window's own thread.
  UpdateIfNeeded();
}
