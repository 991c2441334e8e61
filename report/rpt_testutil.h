// Test helpers of the report writer: a report definition file writer (the
// system itself never writes one), a temp folder with a small table, and
// file read-back.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "db/record.h"
#include "db/table.h"
#include "editor/memo.h"
#include "kernel/kernel.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/frontend.h"
#include "platform/runtime.h"
#include "report/report.h"
#include "report/report_internal.h"
#include "tests/support/dosfiles.h"
#include "tests/support/tempdir.h"

namespace report::testing {

// Written as a list in the order of the members: what is left out keeps its
// default.
struct Col {
  // Any non-zero kind makes LoadReportForm look up the name among the fields and overwrite the
  // kind with the field number found, so 1 here means a field column, not field 1.
  uint8_t kind = 1;  // 0 expression
  std::string name, heading, before, after;
  uint8_t width = 10, decimals = 0;
  bool thousands = false, blankWhenZero = false;
  uint8_t blanksAfter = 1;
  bool total = false;
  Col(uint8_t kind = 1, std::string name = "", std::string heading = "", std::string before = "",
      std::string after = "", uint8_t width = 10, uint8_t decimals = 0, bool thousands = false,
      bool blankWhenZero = false, uint8_t blanksAfter = 1, bool total = false)
      : kind(kind),
        name(std::move(name)),
        heading(std::move(heading)),
        before(std::move(before)),
        after(std::move(after)),
        width(width),
        decimals(decimals),
        thousands(thousands),
        blankWhenZero(blankWhenZero),
        blanksAfter(blanksAfter),
        total(total) {}
};

// The defaults describe a run without paging (page length 0) and without page-number and date
// lines, so a test sets just the members it is about.
struct Def {
  std::string signature = "DEDUR RPT V2.80";
  std::string title, pageTop, afterTitle;
  uint8_t pageWidth = 40, leftMargin = 0, rightMargin = 0, topBlank = 0, bottomFree = 0,
          pageLength = 0;
  bool doubleSpacing = false, ffBefore = false, ffAfter = false, noPageNumbers = true;
  char underline = '-';
  std::string group, groupHeading, sub, subHeading;
  bool summaryOnly = false, newPagePerGroup = false;
  std::vector<Col> cols;
  // From 0 up this replaces the real column count in the header. A count of 3 with one Col makes
  // the loader run out of bytes at the second column, and 129 is refused before a column is read.
  int countOverride = -1;
};

// Writes the length byte, then the characters, over bytes that already exist. The replaced range
// is as long as the new text, so b keeps its size and later offsets stay valid.
inline void PutText(std::string &b, size_t off, const std::string &s, size_t maxLen) {
  size_t n = std::min(s.size(), maxLen);
  b[off] = char(n);
  b.replace(off + 1, n, s.substr(0, n));
}

// The bytes of a definition file.
inline std::string Image(const Def &d) {
  // Zero filling gives the bytes that are not set below, such as gaps and text tails, a fixed
  // value.
  std::string sig(kSignatureSize, '\0'), h(kHeaderSize, '\0');
  PutText(sig, 0, d.signature, 15);
  // A text of at most n characters takes n + 1 bytes, which is why the next one starts at 256 and,
  // after the 10-character group at 800, at 811.
  PutText(h, 0, d.title, 255);
  PutText(h, 256, d.pageTop, 255);
  PutText(h, 512, d.afterTitle, 255);
  h[768] = char(d.pageWidth);
  h[769] = char(d.leftMargin);
  h[770] = char(d.rightMargin);
  h[771] = char(d.topBlank);
  h[772] = char(d.bottomFree);
  h[773] = char(d.pageLength);
  h[774] = d.doubleSpacing;
  h[775] = d.ffBefore;
  h[776] = d.ffAfter;
  h[777] = d.noPageNumbers;
  h[778] = char(d.countOverride >= 0 ? d.countOverride : int(d.cols.size()));
  h[780] = d.underline;
  PutText(h, 800, d.group, 10);
  PutText(h, 811, d.groupHeading, 255);
  h[1067] = d.summaryOnly;
  h[1068] = d.newPagePerGroup;
  PutText(h, 1069, d.sub, 10);
  PutText(h, 1080, d.subHeading, 255);
  std::string out = sig + h;
  for (const Col &c : d.cols) {
    std::string b(kColumnSize, '\0');
    b[0] = char(c.kind);
    PutText(b, 1, c.name, 10);
    PutText(b, 12, c.heading, 132);
    PutText(b, 145, c.before, 80);
    PutText(b, 226, c.after, 80);
    b[307] = char(c.width);
    b[308] = char(c.decimals);
    b[309] = c.thousands;
    b[310] = c.blankWhenZero;
    b[311] = char(c.blanksAfter);
    b[392] = c.total;
    out += b;
  }
  return out;
}

using support::ReadAll;
using support::WriteAll;

// Splits at CR LF pairs. A closing pair adds no empty last line, while an empty line in between is
// kept: "a\r\n\r\nb\r\n" gives "a", "" and "b".
inline std::vector<std::string> Lines(const std::string &s) {
  std::vector<std::string> v;
  size_t p = 0;
  for (size_t q; (q = s.find("\r\n", p)) != std::string::npos; p = q + 2)
    v.push_back(s.substr(p, q - p));
  if (p < s.size()) v.push_back(s.substr(p));
  return v;
}

// One row of the test table T: NAME C 20, AMT N 8.2, QTY N 5, OK L, GRP C 3.
// Written as a list in the order of the members: what is left out is empty,
// zero or false.
struct Row {
  std::string name;
  double amt = 0;
  int32_t qty = 0;
  bool ok = false;
  std::string grp;
  bool deleted = false;
  Row(std::string name = "", double amt = 0, int32_t qty = 0, bool ok = false, std::string grp = "",
      bool deleted = false)
      : name(std::move(name)), amt(amt), qty(qty), ok(ok), grp(std::move(grp)), deleted(deleted) {}
};

// Attaches a memo file to the current area, as the memo layer's open does.
struct MemoAttach {
  // The work area holds a pointer to this member, so the object must stay in place while reports
  // read memo fields.
  editor::MemoFile memo;
  // Needs a table in use in the current area, as MakeTable leaves it.
  explicit MemoAttach(const std::string &name) {
    memo.Name = name;
    platform::FileOpen(name, platform::OpenMode::Read, &memo.File);
    db::CurrentWorkArea()->MemoFile = &memo;
  }
  ~MemoAttach() {
    // Looks up area 1, the one MakeTable selects, and allows for its being gone already. The
    // pointer is cleared before the file is closed, so the area does not keep a closed memo.
    if (db::WorkArea *a = db::Area(1)) a->MemoFile = nullptr;
    platform::FileClose(memo.File);
  }
};

class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Remembered before the change of folder. Tests then use bare names such as "T" and "R.RPT",
    // which resolve inside the temp folder.
    old_ = std::filesystem::current_path();
    dir_ = support::MakeTempDir("fa_report_");
    std::filesystem::current_path(dir_);
    platform::HeadlessStart();
    kernel::CoreInit();
    db::DbfInit();
    kernel::Core.HaltOnError = false;
    // The hooks are global, so they are reset here lest one test's hooks reach the next.
    ReportHooks = ReportHookTable{};
    platform::SetTestPrinterStatus(0, -1);
    platform::SetTestPrinterStatus(1, -1);
  }
  void TearDown() override {
    kernel::Core.HaltOnError = false;
    // Tables are closed first, and the current folder is left before it is removed.
    db::CloseDatabases();
    platform::SetTestPrinterStatus(0, -1);
    platform::SetTestPrinterStatus(1, -1);
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }

  // Fills only the record buffer; the row reaches the table with Append. Field numbers start at 1,
  // but Fields is indexed from 0.
  static void Put(uint8_t n, const std::string &s) {
    const db::FieldDef &f = db::CurrentWorkArea()->Fields[n - 1];
    db::PutString(static_cast<uint8_t *>(db::FieldAddress(n)), 0, s, f.Length);
  }

  // A failed ASSERT returns from this helper alone, and the calling test goes on unless it checks
  // for a fatal failure.
  void MakeTable(const std::vector<Row> &rows) {
    std::vector<db::FieldDef> f(5);
    f[0] = {"NAME", 'C', 20, 0, 0};
    f[1] = {"AMT", 'N', 8, 2, 0};
    f[2] = {"QTY", 'N', 5, 0, 0};
    f[3] = {"OK", 'L', 1, 0, 0};
    f[4] = {"GRP", 'C', 3, 0, 0};
    db::CreateDbf(f, "T");
    ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
    db::Select(1);
    db::USE("T", nullptr, 0);
    ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
    for (const Row &r : rows) {
      // Starts each row from an empty buffer, so nothing of the previous row carries over.
      db::ClearRecord();
      Put(1, r.name);
      db::PutReal(static_cast<uint8_t *>(db::FieldAddress(2)), 0, r.amt);
      db::PutInt32(static_cast<uint8_t *>(db::FieldAddress(3)), 0, r.qty);
      db::PutBool(static_cast<uint8_t *>(db::FieldAddress(4)), 0, r.ok);
      Put(5, r.grp);
      db::Append();
      ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
      // Marked after Append, when the row exists as a record.
      if (r.deleted) db::DeleteRec();
    }
    db::GoTop();
  }

  // Runs the definition d (written as R.RPT) to OUT.TXT and returns the lines.
  std::vector<std::string> RunToFile(const Def &d, const std::string &extra = "") {
    WriteAll("R.RPT", Image(d));
    // The loader adds the RPT extension to "r". Whatever is in extra follows the file name as
    // further words of the command.
    ReportForm("r to file out " + extra);
    return Lines(ReadAll("OUT.TXT"));
  }

  std::filesystem::path old_, dir_;
};

}  // namespace report::testing
