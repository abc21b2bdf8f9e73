// The main window as built: every view of the control table, compared with the live view tree.
#include "ftform1.h"
#include "test_catalogue.h"
#include "ui_support.h"

#include "Box.h"
#include "Button.h"
#include "Message.h"
#include "RadioButton.h"
#include "ScrollBar.h"
#include "ScrollView.h"
#include "StringView.h"
#include "TextControl.h"
#include "TextView.h"

#include <map>
#include <set>
#include <typeindex>
#include <vector>

namespace {

constexpr uint32 FOLLOW_LEFT_TOP = B_FOLLOW_LEFT | B_FOLLOW_TOP;
constexpr uint32 DRAW_AND_NAVIGATE = B_WILL_DRAW | B_NAVIGABLE;
// The parent name of a view that sits directly in the window and so has no parent view.
constexpr const char *THE_WINDOW = "";

// One view as it must be found in the window. The defaults at the end are those of an ordinary
// control, so a row spells out only where it departs from them.
struct TRow {
  const char *NAME;
  // A type_index can be stored and compared, which a type_info itself cannot be stored for.
  std::type_index CLASS;
  BRect FRAME; // in the parent's coordinates; MEMO1's in the box's, where its row puts it
  const char *PARENT;
  uint32 CODE; // 0: no message
  const char *TEXT;
  uint32 MODE = FOLLOW_LEFT_TOP;
  uint32 FLAGS = DRAW_AND_NAVIGATE;
  // Whether the view has the panel's background colour. False demands that it has another one.
  bool PANEL = true;
};

// Rows with the same parent must stand in the order in which the window adds them, because a test
// compares that order. Rows of different parents may be mixed.
const std::vector<TRow> &CONTROL_TABLE()
{
  // MEMO1_scroll's frame is left empty because it is not compared; MEMO1's place in the box is
  // checked instead.
  static const std::vector<TRow> ROWS = {
      {"aView", typeid(BView), {0, 0, 401, 632}, THE_WINDOW, 0, "", B_FOLLOW_ALL, B_WILL_DRAW},
      {"Label1", typeid(BStringView), {8, 8, 112, 21}, "aView", 0, "KORvanis GUI"},
      {"GroupBox1", typeid(BBox), {8, 32, 385, 281}, "aView", 0, " Parameters "},
      {"LABEL2", typeid(BStringView), {16, 198, 209, 211}, "GroupBox1", 0, "Gbytes per pass (defaut is 4) -g :"},
      {"LABEL3", typeid(BStringView), {16, 222, 197, 235}, "GroupBox1", 0, "Mbytes per array (default is 16) -m :"},
      {"EDIT1", typeid(BTextControl), {192, 192, 265, 213}, "GroupBox1", 79000, "4"},
      {"EDIT2", typeid(BTextControl), {192, 216, 265, 237}, "GroupBox1", 79001, "16"},
      {"GROUPBOX2", typeid(BBox), {16, 24, 353, 185}, "GroupBox1", 0, " Benchmark "},
      {"RADIOBUTTON1", typeid(BRadioButton), {12, 18, 165, 35}, "GROUPBOX2", 79002, "1 -- INTmark (writing) "},
      {"RADIOBUTTON2", typeid(BRadioButton), {12, 42, 141, 59}, "GROUPBOX2", 79003, "2 -- INTmark (reading)"},
      {"RADIOBUTTON3", typeid(BRadioButton), {12, 66, 125, 83}, "GROUPBOX2", 79004, "3 -- INTmem"},
      {"RADIOBUTTON4", typeid(BRadioButton), {12, 90, 165, 107}, "GROUPBOX2", 79005, "4 -- FLOATmark (writing)"},
      {"RADIOBUTTON5", typeid(BRadioButton), {12, 114, 149, 131}, "GROUPBOX2", 79006, "5 -- FLOATmark (reading)"},
      {"RADIOBUTTON6", typeid(BRadioButton), {12, 138, 125, 155}, "GROUPBOX2", 79007, "6 -- FLOATmem"},
      {"GroupBox3", typeid(BBox), {8, 288, 385, 561}, "aView", 0, " Results "},
      {"MEMO1",
       typeid(BTextView),
       {8, 16, 361, 257},
       "MEMO1_scroll",
       0,
       "",
       B_FOLLOW_ALL,
       B_WILL_DRAW | B_PULSE_NEEDED | B_FULL_UPDATE_ON_RESIZE,
       false},
      {"MEMO1_scroll",
       typeid(BScrollView),
       {},
       "GroupBox3",
       0,
       "",
       B_FOLLOW_ALL,
       B_WILL_DRAW | B_PULSE_NEEDED | B_FRAME_EVENTS,
       false},
      {"Button1", typeid(BButton), {312, 568, 385, 593}, "aView", 79009, "Quit"},
      {"Button2", typeid(BButton), {8, 568, 83, 593}, "aView", 79010, "Launch"},
      {"Button3", typeid(BButton), {210, 568, 283, 593}, "aView", 79011, "About"},
      {"Button4", typeid(BButton), {110, 568, 193, 593}, "aView", 79012, "Complet test"},
  };
  return ROWS;
}

std::string TEXT_OF(BView *VIEW)
{
  // Must come before the BControl case: a text field is a BControl too, and there its label, a
  // single space, would be returned instead of the "4" or "16" typed in it.
  if (auto *FIELD = dynamic_cast<BTextControl *>(VIEW))
    return FIELD->Text();
  if (auto *CONTROL = dynamic_cast<BControl *>(VIEW))
    return CONTROL->Label();
  if (auto *STRING = dynamic_cast<BStringView *>(VIEW))
    return STRING->Text();
  if (auto *BOX = dynamic_cast<BBox *>(VIEW))
    return BOX->Label();
  if (auto *TEXT = dynamic_cast<BTextView *>(VIEW))
    return TEXT->Text();
  // Plain and scroll views have no text, which matches the empty TEXT in their rows.
  return "";
}

uint32 CODE_OF(BView *VIEW)
{
  auto *CONTROL = dynamic_cast<BControl *>(VIEW);
  // A view that is no control and a control without a message both give 0, the table's sign for no
  // message.
  return CONTROL != nullptr && CONTROL->Message() != nullptr ? CONTROL->Message()->what : 0;
}

// Frames are compared as text so that a failed check prints readable numbers, such as "8, 8, 112,
// 21".
std::string FRAME_TEXT(BRect R)
{
  std::ostringstream OUT;
  OUT << R.left << ", " << R.top << ", " << R.right << ", " << R.bottom;
  return OUT.str();
}

void COLLECT(BView *VIEW, std::vector<BView *> &ALL)
{
  // The view goes in before its children, so the list starts with the view asked for and includes
  // the scroll bars.
  ALL.push_back(VIEW);
  for (int32 I = 0; I < VIEW->CountChildren(); ++I)
    COLLECT(VIEW->ChildAt(I), ALL);
}

// Children that the application added: the scroll view's own bars are the kit's.
std::vector<std::string> ADDED_CHILDREN(BView *PARENT)
{
  std::vector<std::string> NAMES;
  for (int32 I = 0; I < PARENT->CountChildren(); ++I)
    if (dynamic_cast<BScrollBar *>(PARENT->ChildAt(I)) == nullptr)
      NAMES.emplace_back(PARENT->ChildAt(I)->Name());
  return NAMES;
}

// Each test gets a window of its own, so one that resizes it or changes a control cannot disturb
// the next.
class TForm1Layout : public ::testing::Test {
protected:
  // Built as start-up builds it, never shown.
  TForm1 *FORM =
      new TForm1("KorVanis Front-end", B_TITLED_WINDOW, B_NOT_ZOOMABLE | B_QUIT_ON_WINDOW_CLOSE, B_CURRENT_WORKSPACE);
  ~TForm1Layout() override
  {
    // Quit must be called with the window locked. It also deletes the window, so no delete
    // follows.
    FORM->Lock();
    FORM->Quit();
  }
};

TEST_F(TForm1Layout, WindowHasItsFixedFrameAndTheGivenTitleTypeAndFlags)
{
  EXPECT_EQ(FRAME_TEXT(FORM->Frame()), "382, 122, 783, 720");
  EXPECT_STREQ(FORM->Title(), "KorVanis Front-end");
  EXPECT_EQ(FORM->Type(), B_TITLED_WINDOW);
  // The two flags the fixture passes, joined: 0x40 for B_NOT_ZOOMABLE and 0x00100000 for
  // B_QUIT_ON_WINDOW_CLOSE.
  EXPECT_EQ(FORM->Flags(), 0x00100040u);
  EXPECT_EQ(FORM->Workspaces(), B_CURRENT_WORKSPACE);
  EXPECT_TRUE(FORM->IsHidden());
}

TEST_F(TForm1Layout, EveryRowOfTheControlTableIsInTheViewTree)
{
  const rgb_color PANEL = ui_color(B_PANEL_BACKGROUND_COLOR);
  for (const TRow &ROW : CONTROL_TABLE()) {
    SCOPED_TRACE(ROW.NAME);
    BView *VIEW = FORM->FindView(ROW.NAME);
    ASSERT_NE(VIEW, nullptr);
    // typeid looks at the object behind the pointer, so the class must match exactly; a derived
    // class fails.
    EXPECT_EQ(std::type_index(typeid(*VIEW)), ROW.CLASS);
    if (*ROW.PARENT == '\0') {
      EXPECT_EQ(VIEW->Parent(), nullptr);
      EXPECT_EQ(VIEW->Window(), FORM);
    } else {
      ASSERT_NE(VIEW->Parent(), nullptr);
      EXPECT_STREQ(VIEW->Parent()->Name(), ROW.PARENT);
    }
    if (ROW.CLASS == typeid(BTextView)) {
      // The scroll view sits around it: the text keeps its row's place in the box.
      BRect IN_BOX = VIEW->Frame();
      // MEMO1's frame is relative to the scroll view. Adding the scroll view's own left and top,
      // which are relative to GroupBox3, gives the box's coordinates used in the table.
      IN_BOX.OffsetBy(VIEW->Parent()->Frame().left, VIEW->Parent()->Frame().top);
      EXPECT_EQ(FRAME_TEXT(IN_BOX), FRAME_TEXT(ROW.FRAME));
    } else if (ROW.CLASS != typeid(BScrollView)) {
      EXPECT_EQ(FRAME_TEXT(VIEW->Frame()), FRAME_TEXT(ROW.FRAME));
    }
    EXPECT_EQ(CODE_OF(VIEW), ROW.CODE);
    EXPECT_EQ(TEXT_OF(VIEW), ROW.TEXT);
    EXPECT_EQ(VIEW->ResizingMode(), ROW.MODE);
    EXPECT_EQ(VIEW->Flags(), ROW.FLAGS);
    // Comparing the two truth values checks both ways: a panel colour where none belongs fails as
    // well.
    EXPECT_EQ(VIEW->ViewColor() == PANEL, ROW.PANEL);
  }
}

TEST_F(TForm1Layout, EachParentHoldsItsRowsInTableOrderAndNothingElse)
{
  // Gathers the children of each parent in table order. The map sorts the parents, but the names
  // within each list keep their order.
  std::map<std::string, std::vector<std::string>> EXPECTED;
  for (const TRow &ROW : CONTROL_TABLE())
    EXPECTED[ROW.PARENT].emplace_back(ROW.NAME);
  ASSERT_EQ(FORM->CountChildren(), 1);
  EXPECT_STREQ(FORM->ChildAt(0)->Name(), "aView");
  for (const auto &[PARENT, CHILDREN] : EXPECTED) {
    // The window's only child was checked just above, and there is no view with an empty name to
    // look up.
    if (PARENT.empty())
      continue;
    SCOPED_TRACE(PARENT);
    EXPECT_EQ(ADDED_CHILDREN(FORM->FindView(PARENT.c_str())), CHILDREN);
  }
  // No row names these as parent, so the loop above never visits them.
  for (const char *LEAF : {"Label1", "LABEL2", "LABEL3", "Button1", "Button2", "Button3", "Button4", "MEMO1"})
    EXPECT_EQ(ADDED_CHILDREN(FORM->FindView(LEAF)).size(), 0u) << LEAF;
}

TEST_F(TForm1Layout, NoTwoViewsShareAName)
{
  std::vector<BView *> ALL;
  COLLECT(FORM->ChildAt(0), ALL);
  // insert reports false for a name already in the set. Names must be unique because FindView
  // gives back a single view, and the other tests here find theirs by name.
  std::set<std::string> NAMES;
  for (BView *VIEW : ALL)
    EXPECT_TRUE(NAMES.insert(VIEW->Name() != nullptr ? VIEW->Name() : "").second) << VIEW->Name();
}

TEST_F(TForm1Layout, FieldsNameTheirViews)
{
  // The fields and the names are two ways to the same views. Pointers are compared, so a field
  // left null or set to a neighbour is caught even where the two look alike.
  const std::vector<std::pair<BView *, const char *>> FIELDS = {
      {FORM->AVIEW, "aView"},
      {FORM->LABEL1, "Label1"},
      {FORM->GROUPBOX1, "GroupBox1"},
      {FORM->LABEL2, "LABEL2"},
      {FORM->LABEL3, "LABEL3"},
      {FORM->EDIT1, "EDIT1"},
      {FORM->EDIT2, "EDIT2"},
      {FORM->GROUPBOX2, "GROUPBOX2"},
      {FORM->RADIOBUTTON1, "RADIOBUTTON1"},
      {FORM->RADIOBUTTON2, "RADIOBUTTON2"},
      {FORM->RADIOBUTTON3, "RADIOBUTTON3"},
      {FORM->RADIOBUTTON4, "RADIOBUTTON4"},
      {FORM->RADIOBUTTON5, "RADIOBUTTON5"},
      {FORM->RADIOBUTTON6, "RADIOBUTTON6"},
      {FORM->GROUPBOX3, "GroupBox3"},
      {FORM->MEMO1, "MEMO1"},
      {FORM->MEMO1_SCROLL, "MEMO1_scroll"},
      {FORM->BUTTON1, "Button1"},
      {FORM->BUTTON2, "Button2"},
      {FORM->BUTTON3, "Button3"},
      {FORM->BUTTON4, "Button4"},
  };
  for (const auto &[FIELD, NAME] : FIELDS)
    EXPECT_EQ(FIELD, FORM->FindView(NAME)) << NAME;
}

TEST_F(TForm1Layout, ControlsStartInTheirFirstState)
{
  for (BTextControl *FIELD : {FORM->EDIT1, FORM->EDIT2}) {
    // The label is one space and the divider is at 0, so the label takes no width from the text.
    EXPECT_STREQ(FIELD->Label(), " ");
    EXPECT_EQ(FIELD->Divider(), 0.0f);
  }
  for (BBox *BOX : {FORM->GROUPBOX1, FORM->GROUPBOX2, FORM->GROUPBOX3})
    EXPECT_EQ(BOX->Border(), B_FANCY_BORDER) << BOX->Name();
  const std::vector<BRadioButton *> RADIOS = {FORM->RADIOBUTTON1, FORM->RADIOBUTTON2, FORM->RADIOBUTTON3,
                                              FORM->RADIOBUTTON4, FORM->RADIOBUTTON5, FORM->RADIOBUTTON6};
  // Only the first button is on, in step with ALGO, which starts as "1".
  for (std::size_t I = 0; I < RADIOS.size(); ++I)
    EXPECT_EQ(RADIOS[I]->Value(), I == 0 ? B_CONTROL_ON : B_CONTROL_OFF) << RADIOS[I]->Name();
  EXPECT_EQ(FORM->ALGO, "1");

  // The text rectangle is 500 wide while the view, from 8 to 361, is 353 wide. Lines therefore
  // wrap beyond the visible edge, and the horizontal bar is needed to read them.
  EXPECT_EQ(FRAME_TEXT(FORM->MEMO1->TextRect()), "0, 0, 500, 257");
  EXPECT_EQ(FRAME_TEXT(FORM->MEMO1_RECT), "0, 0, 500, 257");
  EXPECT_FALSE(FORM->MEMO1->IsStylable());
  EXPECT_TRUE(FORM->MEMO1->DoesWordWrap());
  EXPECT_TRUE(FORM->MEMO1->IsSelectable());
  EXPECT_EQ(FORM->MEMO1->TextLength(), 0);
  EXPECT_EQ(FORM->CurrentFocus(), FORM->MEMO1);

  EXPECT_EQ(FORM->MEMO1_SCROLL->Target(), FORM->MEMO1);
  EXPECT_NE(FORM->MEMO1_SCROLL->ScrollBar(B_HORIZONTAL), nullptr);
  EXPECT_NE(FORM->MEMO1_SCROLL->ScrollBar(B_VERTICAL), nullptr);
  EXPECT_EQ(FORM->MEMO1_SCROLL->Border(), B_PLAIN_BORDER);
}

TEST_F(TForm1Layout, RadioButtonsAreTheCataloguesTests)
{
  // The table above holds its own copies of these names, labels and codes, so a change to the
  // catalogue needs the same change there.
  for (const TTestEntry &TEST : TEST_CATALOGUE) {
    const std::string NAME(TEST.RADIO_NAME);
    // The cast gives null both for a missing view and for one of another class, so one check
    // covers both.
    auto *RADIO = dynamic_cast<BRadioButton *>(FORM->FindView(NAME.c_str()));
    ASSERT_NE(RADIO, nullptr) << NAME;
    EXPECT_EQ(RADIO->Label(), TEST.RADIO_LABEL);
    EXPECT_EQ(RADIO->Command(), TEST.CODE);
  }
}

TEST_F(TForm1Layout, ResizingTheWindowResizesOnlyTheBackground)
{
  std::vector<BView *> ALL;
  COLLECT(FORM->AVIEW, ALL);
  // Frames as they were before the resize, kept by view because ALL also holds the kit's scroll
  // bars.
  std::map<BView *, std::string> BEFORE;
  for (BView *VIEW : ALL)
    BEFORE[VIEW] = FRAME_TEXT(VIEW->Frame());
  FORM->ResizeTo(501, 700);
  // The window grows from 401 by 598 to 501 by 700. The background follows with the same 100 and
  // 102, and 632 + 102 is 734.
  EXPECT_EQ(FRAME_TEXT(FORM->AVIEW->Frame()), "0, 0, 501, 734");
  // MEMO1 and its scroll view follow all sides too, but those of their parent. GroupBox3 keeps its
  // size, so they keep theirs.
  for (BView *VIEW : ALL)
    if (VIEW != FORM->AVIEW) {
      EXPECT_EQ(FRAME_TEXT(VIEW->Frame()), BEFORE[VIEW]) << VIEW->Name();
    }
}

} // namespace
