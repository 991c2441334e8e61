// The programs' own messages against the room of the box each is shown in:
// the texts are made by the routines that make them, with the longest names
// and numbers they can be given.
#include "programs/messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editor/memo.h"
#include "kernel/kernel.h"
#include "programs/records.h"
#include "programs/startup.h"

namespace {

enum class Box { Message, Error, Notice };

size_t Room(Box box) {
  switch (box) {
    case Box::Message:
      return programs::kMsgBoxLine;
    case Box::Error:
      return programs::kErrorBoxLine;
    case Box::Notice:
      return programs::kNoticeWidth;
  }
  return 0;
}

// The length a text takes in its box: its longest line in a message box.
size_t Length(Box box, const std::string& text) {
  return box == Box::Message ? programs::LongestMsgBoxLine(text) : text.size();
}

programs::ConfigRec Company(const std::string& master, const std::string& asset,
                            bool deleted = false) {
  programs::ConfigRec r;
  r.bytes.fill(' ');
  r.setDeleted(deleted);
  r.setMasterFile(master);
  r.setAssetFile(asset);
  return r;
}

struct Text {
  Box box;
  std::string what, text;
};

// Every text the routines give, over the cases that make each one longest.
std::vector<Text> Texts() {
  std::vector<Text> t;
  // The file-name rule, shown as a notice in TREMOC's frame and, with
  // "...Press ESC", in the message box that refuses ZEBUR's and MOKTA's start.
  const std::vector<std::pair<std::string, std::string>> names = {
      {"ABCDEFG/", "ASSETS"},    {"ACCOUNTS", "ABCD EFG"}, {"", "ASSETS"},
      {"ACCOUNTS", "TOOLONGNM"}, {"CHGDASST", "ASSETS"},   {"ACCOUNTS", "chgdmst"},
      {"SAMENAME", "samename"},  {"ABCDEFGH", ""},
  };
  for (const auto& [master, asset] : names) {
    t.push_back(
        {Box::Notice, master + "/" + asset, programs::CheckCompanyFileNames(master, asset)});
    t.push_back({Box::Message, master + "/" + asset,
                 programs::CompanyFilesRefusal(Company(master, asset))});
  }
  t.push_back({Box::Message, "deleted",
               programs::CompanyFilesRefusal(Company("ACCOUNTS", "ASSETS", true))});
  // A clash with another company's names, the record number at its widest.
  for (const auto& [master, asset] :
       {std::pair<std::string, std::string>{"ABCDEFGH", "X"}, {"X", "ABCDEFGH"}})
    t.push_back({Box::Notice, "clash " + master,
                 programs::CompanyFileClash(master, asset, 999999999, "ABCDEFGH", "ABCDEFGH")});
  // The error boxes of a report that did not run and of notes not read, for
  // every code, with the report writer's longest message.
  const std::string longest =
      "Column count 200 above 128 in report format file CONFIG.RPT. [ReportForm]";
  for (int code = 0; code <= 1400; ++code) {
    const std::string c = std::to_string(code);
    t.push_back({Box::Error, "report " + c,
                 programs::ErrorBoxText("Report not printed", uint16_t(code), longest)});
    t.push_back({Box::Error, "report " + c + " without its message",
                 programs::ErrorBoxText("Report not printed", uint16_t(code))});
    t.push_back(
        {Box::Error, "notes " + c, programs::ErrorBoxText("Notes not read", uint16_t(code))});
  }
  // The pack's notice of notes dropped, for few and for many records.
  for (size_t n : {size_t(1), size_t(12), size_t(40), size_t(500)}) {
    std::vector<int32_t> records;
    for (size_t i = 0; i < n; ++i) records.push_back(int32_t(999999999 - i));
    t.push_back({Box::Message, std::to_string(n) + " notes dropped",
                 editor::DroppedMemosNotice("ABCDEFGH.DBT", records)});
  }
  return t;
}

TEST(Messages, EveryTextFitsItsBox) {
  for (const Text& t : Texts())
    EXPECT_LE(Length(t.box, t.text), Room(t.box)) << t.what << ": " << t.text;
}

// The texts that were cut off before they were worded to fit: one of each
// box kind, each still telling what it tells.
TEST(Messages, FormerlyCutOffTextsKeepTheirSense) {
  EXPECT_EQ(programs::CheckCompanyFileNames("ABCDEFG/", "ASSETS"),
            "Master file name \"ABCDEFG/\": \"/\" is not allowed");
  EXPECT_EQ(programs::CompanyFilesRefusal(Company("A/B", "ASSETS")),
            "Master file name \"A/B\": \"/\" is not allowed...Press ESC");
  EXPECT_EQ(programs::ErrorBoxText(
                "Report not printed", 220,
                "Column count 200 above 128 in report format file CONFIG.RPT. [ReportForm]"),
            "Column count 200 above 128 in report format file CONFIG.RPT.");
  EXPECT_EQ(programs::ErrorBoxText("Notes not read", 1019),
            "Notes not read: Invalid memo operation");
  // a text that fits is shown as it is, its operation's name too
  EXPECT_EQ(programs::ErrorBoxText("Report not printed", 2,
                                   "Report form not found (CONFIG.RPT). [ReportForm]"),
            "Report form not found (CONFIG.RPT). [ReportForm]");
  EXPECT_EQ(programs::ErrorBoxText("Notes not read", 1003), "Notes not read: Invalid memo address");
  // a remark in brackets goes whole, never cut open at its colon
  EXPECT_EQ(programs::ErrorBoxText("Notes not written", 101), "Notes not written: Disk write error.");
  // an empty master name is the start's not-found box
  EXPECT_EQ(programs::CompanyFilesRefusal(Company("", "ASSETS")), programs::kMasterNotFound);
}

TEST(Messages, DroppedNotesAreListedOnLinesThatFit) {
  EXPECT_EQ(editor::DroppedMemosNotice("A.DBT", {2}),
            "A.DBT;notes referred past the end of the file;were removed from record(s) 2");
  std::vector<int32_t> many;
  for (int32_t r = 100001; r <= 100100; ++r) many.push_back(r);
  std::string text = editor::DroppedMemosNotice("A.DBT", many);
  EXPECT_EQ(text.rfind("A.DBT;notes referred past the end of the file;were removed from "
                       "record(s) 100001, 100002,",
                       0),
            0u)
      << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), ';'), 5) << text;  // four lines of numbers
  EXPECT_EQ(text.substr(text.size() - 5), ", ...") << text;
}

TEST(Messages, LongestLineOfAMessageBoxText) {
  EXPECT_EQ(programs::LongestMsgBoxLine(""), 0u);
  EXPECT_EQ(programs::LongestMsgBoxLine("abc"), 3u);
  EXPECT_EQ(programs::LongestMsgBoxLine("ab;abcde;;a"), 5u);
}

}  // namespace
