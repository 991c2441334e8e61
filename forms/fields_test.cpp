#include "forms/fields.h"

#include <gtest/gtest.h>

#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/frontend.h"
#include "platform/runtime.h"
#include "platform/toolkit.h"

namespace forms {
namespace {

namespace k = platform::keys;
using platform::ScreenText;

class Forms : public ::testing::Test {
 protected:
  // Tests also call this in mid-test: a fatal error leaves its key in the queue, and the error 14
  // cases need a module that has no tables yet.
  void SetUp() override {
    platform::HeadlessStart();
    Field_Init();
  }
  // Runs body, expecting a fatal error: returns row 12 (trimmed).
  template <class F>
  std::string FatalText(F body) {
    // The fatal error waits for a key, so one must be queued before body runs; the same key is
    // what the peek below finds unread.
    platform::HeadlessKeys({k::Enter});
    // Stays -1 when body returns without halting, so the status check then fails.
    int code = -1;
    try {
      body();
    } catch (const platform::HaltSignal& h) {
      code = h.code;
    }
    EXPECT_EQ(code, 10);
    EXPECT_TRUE(platform::KbdPeek());  // the key is left unread
    EXPECT_EQ(platform::ScreenAttr(12, 1), 0x70);
    std::string row = platform::ScreenRowText(12);
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is an
    // empty string rather than an exception.
    return row.substr(0, row.find_last_not_of(' ') + 1);
  }
  int Beeps() { return platform::BeepCount(); }
};

TEST_F(Forms, FatalErrors) {
  EXPECT_EQ(FatalText([] { Create_Fields(0); }),
            "Error 1: Invalid value of 0 in Create_Fields with a MaxInputFields of 40");
  SetUp();
  EXPECT_EQ(FatalText([] { Create_Fields(41); }),
            "Error 1: Invalid value of 41 in Create_Fields with a MaxInputFields of 40");
  SetUp();
  EXPECT_EQ(FatalText([] { Set_Esc_Ends(true); }),
            "Error 14 : call Create_Tables or Create_Fields first");
  SetUp();
  EXPECT_EQ(FatalText([] { Run_Fields(1); }),
            "Error 14 : call Create_Tables or Create_Fields first");
  // Each pair puts one coordinate just outside columns 1 to 80 or rows 1 to 25 and keeps the other
  // valid.
  for (auto [c, r] : {std::pair{0, 5}, {81, 5}, {10, 0}, {10, 26}}) {
    SetUp();
    Create_Fields(3);
    // The init-captures copy c and r because C++17 does not let a lambda capture structured
    // bindings by name.
    EXPECT_EQ(FatalText([c = c, r = r] { Add_Field(2, 1, 3, 1, 3, c, r); }),
              "Error 6 : Invalid X or Y value defined in Add_Field ID: 2");
  }
  SetUp();
  Create_Fields(3);
  EXPECT_EQ(FatalText([] { Add_Field(4, 0, 0, 0, 0, 1, 1); }),
            "Error 4 : Field ID: 4 out of range");
  SetUp();
  Create_Fields(3);
  // Disposing removes the fields but keeps the tables, so the next call meets error 3 and not
  // error 14.
  Dispose_fields();
  EXPECT_EQ(FatalText([] { Add_Field(1, 0, 0, 0, 0, 1, 1); }),
            "Error 3 : Field operation not allowed before before Create_Fields");
  SetUp();
  Create_Fields(3);
  Dispose_fields();
  EXPECT_EQ(FatalText([] { Dispose_fields(); }),
            "Error 10 : Cannot Dispose_fields, no fields exist");
}

// Body of the death test, run in a child process. The fatal error raised inside RunProgram comes
// back as its status, and std::exit hands that on, since EXPECT_EXIT needs the statement to end
// the process and not return.
void RunBadForm() {
  platform::SetEnvForTest("FA_HEADLESS", "1");
  char name[] = "forms";
  char* argv[] = {name, nullptr};
  int status = platform::RunProgram(1, argv, [] {
    platform::HeadlessKeys({k::Esc});
    Field_Init();
    Create_Fields(99);
  });
  std::exit(status);
}

TEST_F(Forms, FatalErrorExitStatus) {
  // The threadsafe style starts the test binary afresh for the child instead of continuing from a
  // bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RunBadForm(), ::testing::ExitedWithCode(10), "");
}

TEST_F(Forms, BindingsAndDisplay) {
  Create_Fields(4);
  int32_t zero = 0, twelve = 12, n = 5;
  std::string s = "AB";
  Add_Field(1, 0, 0, 0, 0, 10, 5);
  Add_Field(2, 0, 0, 0, 0, 10, 6);
  Add_Field(3, 0, 0, 0, 0, 10, 7);
  Add_Field(4, 0, 0, 0, 0, 10, 8);
  // An empty picture becomes 11 number positions, enough for a sign and ten digits. The maximum 0
  // lies below the minimum 5, so the upper bound becomes 2147483647. Loading does not check the
  // range: the variable's 0 is below 5 and is still accepted.
  Bind_LongInt_Field(1, zero, "", 5, 0);
  Set_Field_Options(2, FieldRightJustified, NoRestriction(), NoRestriction());
  Bind_LongInt_Field(2, twelve, "#####", 0, 0);
  Bind_String_Field(3, s, "(@@)-@");
  Set_Field_Options(4, FieldZeroBlank, NoRestriction(), NoRestriction());
  Bind_LongInt_Field(4, n, "###", 4, 3);  // maximum below minimum: no upper bound
  const FieldRec& f1 = FieldAt(1);
  EXPECT_EQ(f1.picture, std::string(11, '#'));
  EXPECT_EQ(f1.maxLength, 11);
  EXPECT_EQ(f1.longMin, 5);
  EXPECT_EQ(f1.longMax, 2147483647);
  EXPECT_EQ(FieldAt(4).longMax, 2147483647);
  Redraw_Fields();
  EXPECT_EQ(ScreenText(5, 10, 11), std::string(11, ' '));  // zero blank
  // Five positions from column 10 end at column 14, so 12 stands in columns 13 and 14 and the
  // cursor rests on 14.
  EXPECT_EQ(ScreenText(6, 10, 5), "   12");
  // The text AB fills the first two @ positions, and the literals are shown even where the third
  // position is empty. That position is the sixth character of the picture, hence cursor column 10
  // + 5 = 15 for cursorPos 3.
  EXPECT_EQ(ScreenText(7, 10, 6), "(AB)- ");
  EXPECT_EQ(ScreenText(8, 10, 3), "5  ");
  // An attribute is foreground + 16 * background, here the inactive colours 1 on 7.
  EXPECT_EQ(platform::ScreenAttr(6, 10), 1 + 16 * 7);
  // End positions: right-justified on the last position, left-aligned one
  // past the text.
  EXPECT_EQ(FieldAt(2).cursorColumn, 14);
  EXPECT_EQ(FieldAt(3).cursorPos, 3);
  EXPECT_EQ(FieldAt(3).cursorColumn, 15);
}

TEST_F(Forms, SecretFieldShowsStarsAndStoresTheText) {
  Create_Fields(1);
  std::string pw = "DEMO";
  Add_Field(1, 0, 0, 0, 0, 10, 5);
  Bind_String_Field(1, pw, "********");
  Set_Field_Secret(1, true);
  Redraw_Fields();
  EXPECT_EQ(ScreenText(5, 10, 8), "****    ");
  platform::HeadlessKeys({k::End});
  platform::HeadlessType("X\r");
  // All neighbours are 0, so Enter stores the text and ends the input, and the run returns without
  // the script running dry.
  Run_Fields(1);
  EXPECT_EQ(pw, "DEMOX");
  EXPECT_EQ(ScreenText(5, 10, 8), "*****   ");
}

TEST_F(Forms, DisposeResetsTable) {
  Create_Fields(2);
  Set_Field_Colours(2, 3, 4, 5, 6, 7);
  Set_End_Key(187);
  Set_Esc_Ends(false);
  Set_Error_Beep(false);
  On_Field_Exit([](FieldId&, RefreshCode&) {});
  On_Field_Key([](KeyCode&, FieldId&, RefreshCode&) {});
  Dispose_fields();
  const FieldTable& t = CurrentFieldTable();
  EXPECT_EQ(t.endKey, 196);
  EXPECT_EQ(t.activeFg, 15);
  EXPECT_EQ(t.activeBg, 1);
  EXPECT_EQ(t.inactiveFg, 1);
  EXPECT_EQ(t.inactiveBg, 7);
  EXPECT_EQ(t.messageFg, 14);
  EXPECT_EQ(t.messageBg, 4);
  EXPECT_TRUE(t.escEnds && t.beep && t.insertMode);
  EXPECT_FALSE(t.FieldExitHook || t.FieldKeyHook || t.FieldEntryHook);
  // Unlike the three field hooks, this one is not empty after a reset.
  EXPECT_TRUE(static_cast<bool>(t.InsertModeHook));
  EXPECT_FALSE(t.fieldsCreated);
}

// A form of three fields on rows 5 to 7, neighbours cyclic; hooks log.
class Form : public Forms {
 protected:
  // The fields keep pointers to s1, n2 and s3, so these must outlive every run; as fixture members
  // they last as long as the test.
  std::string s1 = "", s3 = "XY";
  int32_t n2 = 7;
  std::vector<std::string> log;
  void SetUp() override {
    Forms::SetUp();
    Create_Fields(3);
    Set_Default_Options(0);  // may not be empty
    Add_Field(1, 3, 2, 3, 2, 10, 5);
    Add_Field(2, 1, 3, 1, 3, 10, 6);
    Add_Field(3, 2, 1, 2, 1, 10, 7);
    Bind_String_Field(1, s1, "@@@@@");
    Bind_LongInt_Field(2, n2, "#####", 1, 10);
    Bind_String_Field(3, s3, "*****");
    On_Field_Entry([this](FieldId& id, RefreshCode&) { log.push_back("in" + std::to_string(id)); });
    On_Field_Exit([this](FieldId& id, RefreshCode&) { log.push_back("out" + std::to_string(id)); });
  }
  // Runs the form; a dry script ends the run (returns false).
  bool Run(int start = 1) {
    // ScriptDry cuts the loop off where it waits, so after false the text, cursor and any prompt
    // are still as they were at that moment. True means the input ended by one of its own rules.
    try {
      Run_Fields(start);
      return true;
    } catch (const platform::ScriptDry&) {
      return false;
    }
  }
  // Every entry is followed by a space, so the expected strings end in one too.
  std::string Log() {
    std::string s;
    for (auto& e : log) s += e + " ";
    return s;
  }
};

TEST_F(Form, EmptyStringFieldBeepsAndStays) {
  platform::HeadlessKeys({k::Enter});
  int b = Beeps();
  EXPECT_FALSE(Run());
  EXPECT_EQ(Beeps(), b + 1);
  EXPECT_EQ(CurrentField(), 1);
  // No "out1" appears: the check for an empty field comes before the exit hook.
  EXPECT_EQ(Log(), "in1 ");
  EXPECT_EQ(platform::ScreenRowText(24), std::string(80, ' '));  // no prompt
}

TEST_F(Form, RangePromptAndEscReloads) {
  s1 = "A";
  // Assigning s1 does not change the field's text; without this reload field 1 would still be
  // empty and Enter would be refused.
  Redraw_Fields();
  // Enter leaves field 1 for field 2, Backspace removes its 7, and 11 then exceeds the maximum of
  // 10. The run stops at the prompt, before any exit hook for field 2.
  platform::HeadlessKeys({k::Enter, k::End, k::Backspace});
  platform::HeadlessType("11\r");
  EXPECT_FALSE(Run());
  std::string prompt = "Error value must be in the range 1 to 10 - press any key & correct";
  EXPECT_EQ(platform::ScreenRowText(24), toolkit::CentrePad(prompt, 80, ' '));
  EXPECT_EQ(platform::ScreenAttr(24, 1), 14 + 16 * 4);
  EXPECT_EQ(s1, "A");
  EXPECT_EQ(Log(), "in1 out1 in2 ");
  // Esc at the prompt brings back the variable's value; the row is restored
  // and the field stays current.
  toolkit::PutText(1, 24, 7, 0, std::string(80, ' '));  // the cut-off run left it
  // The field still holds 11 from the run before, so Enter alone raises the prompt again, and Esc
  // answers it.
  platform::HeadlessKeys({k::Enter, k::Esc});
  EXPECT_FALSE(Run(2));
  EXPECT_EQ(FieldAt(2).inputText, "7");
  EXPECT_EQ(ScreenText(6, 10, 5), "7    ");
  EXPECT_EQ(CurrentField(), 2);
  EXPECT_EQ(n2, 7);
  EXPECT_EQ(platform::ScreenRowText(24), std::string(80, ' '));
}

TEST_F(Form, InvalidNumberPrompt) {
  platform::HeadlessKeys({k::Backspace});
  // The dot is accepted while typing; the number is checked only when Enter tries to leave the
  // field.
  platform::HeadlessType("1.5\r");
  EXPECT_FALSE(Run(2));
  EXPECT_EQ(platform::ScreenRowText(24),
            toolkit::CentrePad("Invalid number - press any key ... and make correction!", 80, ' '));
  platform::HeadlessType("\rx");  // any other key than Esc keeps the text
  EXPECT_FALSE(Run(2));
  EXPECT_EQ(FieldAt(2).inputText, "1.5");
  EXPECT_EQ(n2, 7);
  EXPECT_EQ(CurrentField(), 2);
}

TEST_F(Form, RightJustifiedEditing) {
  n2 = 0;
  Set_Field_Options(2, FieldRightJustified | FieldMayBeEmpty | FieldZeroBlank, NoRestriction(),
                    NoRestriction());
  // With zero blank the value 0 gives an empty text, so the digits stand alone.
  platform::HeadlessType("123");
  EXPECT_FALSE(Run(2));
  EXPECT_EQ(ScreenText(6, 10, 5), "  123");
  EXPECT_EQ(platform::CursorColumn(), 14);
  EXPECT_EQ(platform::ScreenAttr(6, 10), 15 + 16 * 1);
  EXPECT_EQ(n2, 0);  // typed text is stored only when the field is left
  // Backspace deletes before the cursor; Left, then typing inserts after
  // the character under the cursor.
  platform::HeadlessKeys({k::Backspace, k::Left});
  platform::HeadlessType("9");
  EXPECT_FALSE(Run(2));
  EXPECT_EQ(ScreenText(6, 10, 5), "  193");
  EXPECT_EQ(platform::CursorColumn(), 13);
  // Overwrite in front of the text (Home reaches position 0 while not full).
  platform::HeadlessKeys({k::Home, k::Ins});
  platform::HeadlessType("5");
  EXPECT_FALSE(Run(2));
  EXPECT_EQ(ScreenText(6, 10, 5), " 5193");
  EXPECT_EQ(platform::CursorColumn(), 11);
}

TEST_F(Form, AllowedSetExemptions) {
  Set_Field_Options(3, 0, MakeCharSet("XYZ"), NoRestriction());
  // Home, End and F5 are tested against the allowed set like characters, so each one beeps; Left,
  // used below, is exempt.
  platform::HeadlessKeys({k::Home, k::End, k::F5});
  int b = Beeps();
  EXPECT_FALSE(Run(3));
  EXPECT_EQ(Beeps(), b + 3);
  EXPECT_EQ(FieldAt(3).cursorPos, 3);  // Home did nothing
  // Exempt keys act; a refused character is silent.
  Set_Field_Options(3, 0, MakeCharSet("XYZ"), MakeCharSet("Z"));
  platform::HeadlessKeys({k::Left});
  platform::HeadlessType("Zq");
  b = Beeps();
  EXPECT_FALSE(Run(3));
  EXPECT_EQ(Beeps(), b + 1);  // q is outside the allowed set
  EXPECT_EQ(FieldAt(3).inputText, "XY");
  EXPECT_EQ(FieldAt(3).cursorPos, 2);
}

TEST_F(Form, StringFieldAcceptsDot) {
  Set_Field_Options(3, 0, NoRestriction(), NoRestriction());
  platform::HeadlessType(".\r");
  // False because Enter moved on to field 1, where the script ran dry; s3 was stored on the way.
  EXPECT_FALSE(Run(3));
  EXPECT_EQ(s3, "XY.");
}

// Only the printable ASCII characters are typed into a field: Ctrl-Backspace
// (127) and the command keys of the toolkit above it that the field does not
// act on (Alt-Q 144, F6 192, PgUp 201, Ctrl-End 245) beep and leave the text.
TEST_F(Form, KeysAbove126AreNotTyped) {
  Set_Field_Options(3, 0, NoRestriction(), NoRestriction());
  platform::HeadlessKeys({0x0E7F, 0x1000, k::F6, k::PgUp, k::CtrlEnd});
  platform::HeadlessType("Z\r");
  int b = Beeps();
  EXPECT_FALSE(Run(3));
  EXPECT_EQ(Beeps(), b + 5);
  EXPECT_EQ(s3, "XYZ");
}

TEST_F(Form, EscEndsWithoutStoring) {
  Set_Esc_Ends(false);
  platform::HeadlessKeys({k::Esc});
  int b = Beeps();
  EXPECT_FALSE(Run(3));
  EXPECT_EQ(Beeps(), b + 1);
  Set_Esc_Ends(true);
  platform::HeadlessType("Q\x1b");
  EXPECT_TRUE(Run(3));
  EXPECT_EQ(FieldAt(3).inputText, "XY");  // the stored value shown again
  EXPECT_EQ(s3, "XY");
  EXPECT_EQ(CurrentField(), 3);
}

TEST_F(Form, NeighbourZeroEnds) {
  // Only the right neighbour becomes 0, and that is the one Enter follows. The exit hook still
  // runs, but no entry hook does.
  Add_Field(3, 2, 1, 2, 0, 10, 7);
  platform::HeadlessType("Q\r");
  EXPECT_TRUE(Run(3));
  EXPECT_EQ(s3, "XYQ");
  EXPECT_EQ(Log(), "in3 out3 ");
}

TEST_F(Form, EndKeyStoresWithoutExitHook) {
  platform::HeadlessKeys({k::Char('Q'), k::F10});
  EXPECT_TRUE(Run(3));
  EXPECT_EQ(s3, "XYQ");
  EXPECT_EQ(Log(), "in3 ");
  // An invalid field does not end on the end key.
  platform::HeadlessKeys({k::F10});
  EXPECT_FALSE(Run(1));
  EXPECT_EQ(CurrentField(), 1);
}

TEST_F(Form, ExitHookSteersTheMove) {
  // 0 re-enters the current field; another id goes there instead.
  int calls = 0;
  // The hook receives the id of the field being left, not the target. Enter first yields 0 and
  // enters field 3 again, entry hook included; the second Enter yields 1.
  On_Field_Exit([&](FieldId& id, RefreshCode&) {
    log.push_back("out" + std::to_string(id));
    if (calls++ == 0)
      id = 0;
    else
      id = 1;
  });
  platform::HeadlessType("\r\r");
  EXPECT_FALSE(Run(3));
  EXPECT_EQ(Log(), "in3 out3 in3 out3 in1 ");
  EXPECT_EQ(CurrentField(), 1);
}

TEST_F(Form, EntryHookRedirectsAndRefreshEnds) {
  On_Field_Entry([&](FieldId& id, RefreshCode& refresh) {
    log.push_back("in" + std::to_string(id));
    // A redirect runs the entry hook again for the new field, hence both "in2" and "in3".
    if (id == 2) id = 3;
    if (id == 1) refresh = RefreshEnd;
  });
  platform::HeadlessType("A");
  EXPECT_FALSE(Run(2));  // 2 is redirected to 3
  EXPECT_EQ(Log(), "in2 in3 ");
  EXPECT_EQ(CurrentField(), 3);
  log.clear();
  platform::HeadlessType("\r");  // field 3 -> 1, whose entry ends the input
  EXPECT_TRUE(Run(3));
  EXPECT_EQ(Log(), "in3 out3 in1 ");
  EXPECT_EQ(ScreenText(7, 10, 5), "XYA  ");  // stored on leaving, then redrawn
}

TEST_F(Form, KeyHookCancelsAndMoves) {
  On_Field_Key([&](KeyCode& key, FieldId& id, RefreshCode&) {
    log.push_back("key" + std::to_string(key));
    if (key == 187) {  // F1
      // Cancelling the key keeps it from beeping as unknown, while the changed id makes an
      // ordinary move, with exit and entry hooks.
      key = 0;
      id = 3;
    }
  });
  s1 = "ABC";
  Redraw_Fields();
  int b = Beeps();
  platform::HeadlessKeys({k::F1});
  EXPECT_FALSE(Run(1));
  EXPECT_EQ(Beeps(), b);
  EXPECT_EQ(Log(), "in1 key187 out1 in3 ");
  EXPECT_EQ(CurrentField(), 3);
  EXPECT_EQ(platform::CursorRow(), 7);
}

TEST_F(Form, AdvanceWhenFullOnlyInInsertMode) {
  Set_Field_Options(1, FieldAdvanceWhenFull, NoRestriction(), NoRestriction());
  // The fifth character fills the picture, so the field is stored and left without Enter.
  platform::HeadlessType("ABCDE");
  EXPECT_FALSE(Run(1));
  EXPECT_EQ(s1, "ABCDE");
  EXPECT_EQ(CurrentField(), 2);
  // Overwrite: the last position typed stays in the field.
  log.clear();
  platform::HeadlessKeys({k::Ins, k::Home});
  platform::HeadlessType("VWXYZ");
  EXPECT_FALSE(Run(1));
  EXPECT_EQ(FieldAt(1).inputText, "VWXYZ");
  EXPECT_EQ(CurrentField(), 1);
  EXPECT_FALSE(CurrentFieldTable().insertMode);
}

// Clearing a field (Alt-D, clear on first key, erase all) empties only its
// text: the variable keeps the stored value until the field is left, and
// Esc shows that value again.
TEST_F(Form, ClearingChangesOnlyTheText) {
  s1 = "ABC";
  Redraw_Fields();
  Set_Field_Options(3, FieldClearOnFirstKey, NoRestriction(), NoRestriction());
  platform::HeadlessKeys({k::AltD});
  EXPECT_FALSE(Run(1));
  EXPECT_EQ(FieldAt(1).inputText, "");
  EXPECT_EQ(s1, "ABC");
  EXPECT_TRUE(Current_Field_Edited());
  platform::HeadlessKeys({k::Esc});
  EXPECT_TRUE(Run(1));
  EXPECT_EQ(FieldAt(1).inputText, "ABC");
  EXPECT_EQ(ScreenText(5, 10, 5), "ABC  ");
  EXPECT_FALSE(Current_Field_Edited());
  platform::HeadlessKeys({k::AltD});  // leaving the field stores it
  platform::HeadlessType("Z\r");
  EXPECT_FALSE(Run(1));
  EXPECT_EQ(s1, "Z");
  s3 = "XY";
  Redraw_Fields();
  platform::HeadlessType("Q");  // clear on first key
  EXPECT_FALSE(Run(3));
  EXPECT_EQ(s3, "XY");
  EXPECT_EQ(FieldAt(3).inputText, "Q");
  // Erase all: N does nothing, Y empties every field's text and goes to
  // field 1; the variables keep their values.
  s1 = "ABC";
  Redraw_Fields();
  log.clear();
  platform::HeadlessKeys({k::AltE, k::Char('n'), k::AltE});
  EXPECT_FALSE(Run(3));
  EXPECT_EQ(platform::ScreenRowText(24),
            toolkit::CentrePad("Erase all entries!  Are you sure? (Y/N)", 80, ' '));
  EXPECT_EQ(FieldAt(1).inputText, "ABC");
  platform::HeadlessKeys({k::AltE, k::Char('y')});
  EXPECT_FALSE(Run(3));
  EXPECT_EQ(FieldAt(1).inputText, "");
  EXPECT_EQ(ScreenText(5, 10, 5), "     ");
  EXPECT_EQ(s1, "ABC");
  EXPECT_EQ(s3, "XY");
  EXPECT_EQ(CurrentField(), 1);
  EXPECT_EQ(Log(), "in3 in3 ");
}

// A key refused by the field's allowed set (a letter, or a key a hook
// turned into 0) keeps the first-key flag: the next digit still starts a new
// value in a field cleared on the first key.
TEST_F(Form, RefusedKeyKeepsTheFirstKeyFlag) {
  s3 = "12";
  Redraw_Fields();
  Set_Field_Options(3, FieldClearOnFirstKey, MakeCharSet("0123456789"), NoRestriction());
  On_Field_Key([](KeyCode& key, FieldId&, RefreshCode&) {
    if (key == 195) key = 0;  // F9, taken by the program
  });
  platform::HeadlessKeys({k::Char('x'), k::F9});
  // If x or F9 had used up the flag, the 7 would have been added to the old text, giving 127.
  platform::HeadlessType("7\r");
  EXPECT_FALSE(Run(3));
  EXPECT_EQ(s3, "7");
}

// Kinds no operation binds: their display, check and store rules, reached
// by setting the field up by hand.
TEST_F(Forms, UnboundKindsRules) {
  Create_Fields(3);
  uint8_t b = 200;
  double r = 12.5;
  DayNum d = 33236;
  Add_Field(1, 0, 2, 0, 2, 10, 5);
  Add_Field(2, 1, 3, 1, 3, 10, 6);
  Add_Field(3, 2, 0, 2, 0, 10, 7);
  FieldRec& fb = FieldAt(1);
  fb.kind = KindByte;
  fb.byteVar = &b;
  fb.picture = "###";
  fb.maxLength = 3;
  FieldRec& fr = FieldAt(2);
  fr.kind = KindReal;
  fr.realVar = &r;
  fr.decimals = 2;
  fr.picture = "###.##";
  fr.maxLength = 5;
  Set_Field_Options(2, 0, NoRestriction(), NoRestriction());  // fixed decimals: right-justified
  FieldRec& fd = FieldAt(3);
  fd.kind = KindDate;
  fd.dateVar = &d;
  fd.dateFormat = DateMDY;
  fd.picture = "##/##/##";
  fd.maxLength = 6;
  Redraw_Fields();
  EXPECT_EQ(ScreenText(5, 10, 3), "200");
  EXPECT_EQ(ScreenText(6, 10, 6), " 12.50");
  EXPECT_EQ(ScreenText(7, 10, 8), "12/31/90");
  EXPECT_TRUE(FieldAt(2).refused.test('.'));
  // 300 is beyond a byte.
  platform::HeadlessKeys({k::AltD});
  platform::HeadlessType("300\r");
  EXPECT_THROW(Run_Fields(1), platform::ScriptDry);
  EXPECT_EQ(platform::ScreenRowText(24),
            toolkit::CentrePad(
                "Error value must be in the range 0 to 255 - press any key & correct", 80, ' '));
  toolkit::PutText(1, 24, 7, 0, std::string(80, ' '));
  platform::HeadlessKeys({k::Enter, k::Esc});  // the prompt again; Esc reloads the variable
  EXPECT_THROW(Run_Fields(1), platform::ScriptDry);
  EXPECT_EQ(FieldAt(1).inputText, "200");  // Alt-D left the variable as it was
  platform::HeadlessKeys({k::AltD});
  platform::HeadlessType("20\r");
  platform::HeadlessKeys({k::AltD});
  platform::HeadlessType("1275\r");
  platform::HeadlessKeys({k::Home, k::Ins});
  platform::HeadlessType("0228");
  platform::HeadlessKeys({k::F10});
  Run_Fields(1);
  EXPECT_EQ(b, 20);
  EXPECT_EQ(r, 12.75);
  EXPECT_EQ(d, 32930);
  Redraw_Fields();
  EXPECT_EQ(ScreenText(6, 10, 6), " 12.75");
  EXPECT_EQ(ScreenText(7, 10, 8), "02/28/90");
  FieldAt(3).inputText = "023190";
  platform::HeadlessKeys({k::F10});
  EXPECT_THROW(Run_Fields(3), platform::ScriptDry);
  EXPECT_EQ(platform::ScreenRowText(24),
            toolkit::CentrePad("Error format is MM/DD/YY  - press any key ... and make correction!",
                               80, ' '));
}

}  // namespace
}  // namespace forms
