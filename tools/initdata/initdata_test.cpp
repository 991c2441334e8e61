// initdata, run as the built program.
#include "tools/initdata/initdata.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "db/table.h"
#include "kernel/kernel.h"
#include "platform/frontend.h"
#include "platform/runtime.h"
#include "programs/cipher.h"
#include "programs/records.h"
#include "tests/support/bin.h"
#include "tests/support/dosfiles.h"
#include "tests/support/tempdir.h"

namespace {

namespace fs = std::filesystem;

using support::ReadAll;
using support::WriteAll;

// Checks of the demo folder as python3-dbf and dbfread read it, both without
// options: they take the code page from the tables' own mark, strictly.
const char* kDemoCheck = R"(import dbf, dbfread, sys
def rows(name):
    t = dbf.Table('d/' + name); t.open()
    assert t.codepage.name == 'cp437', (name, t.codepage)
    r = [dict((f, rec[f]) for f in t.field_names) for rec in t]; t.close()
    d = dbfread.DBF('d/' + name, load=True)
    assert d.encoding == 'cp437', (name, d.encoding)
    same = lambda v: '' if v is None else v.rstrip() if isinstance(v, str) else v
    got = [dict((k.lower(), same(v)) for k, v in x.items()) for x in d.records]
    assert got == [dict((k, same(v)) for k, v in x.items()) for x in r], (name, got, r)
    return r
cfg = rows('CONFIG.DBF')
assert len(cfg) == 2, cfg
assert cfg[0]['master'].strip() == 'DEMOMST' and cfg[0]['asset'].strip() == 'DEMOAST', cfg[0]
assert cfg[1]['master'].strip() == 'MST2' and cfg[1]['asset'].strip() == 'AST2', cfg[1]
acc = rows('DEMOMST.DBF')
assert {a['depretype'] if 'depretype' in a else a['deprtype'] for a in acc} >= set('01234'), acc
assert {a['periods'] for a in acc} >= {1, 2, 4, 12}, acc
assert all(len(a['account']) == 2 and a['account'] == a['account'].strip().rjust(2) for a in acc)
ppy = {a['account']: (a['periods'], a['length'], a['deprtype']) for a in acc}
ast = rows('DEMOAST.DBF')
assert len(ast) >= 4, ast
for a in ast:
    assert a['account'] in ppy, a
    n = a['assetno']
    assert len(n) == 6 and n[:5] == n[:5].strip().rjust(5) and n[:5].strip().isdigit(), n
    assert a['periodsrem'] == ppy[a['account']][0] * ppy[a['account']][1], a
units = [a for a in ast if ppy[a['account']][2] == '2']
assert units and units[0]['amtperunit'] > 0 and units[0]['totunits'] > 0, units
assert any('\u00bd-inch' in a['notes'] for a in ast), 'no note with a CP437 character'
assert rows('MST2.DBF') == [] and rows('AST2.DBF') == []
print('ok')
)";

// Each test works in a fresh temporary folder that is also the current folder, so relative paths
// such as d/CONFIG.DBF lead into it. The program runs as a child process, while the test process
// opens the same tables through db:: to prepare records and inspect results.
class InitData : public ::testing::Test {
 protected:
  void SetUp() override {
    // Made absolute before the current folder changes below, as a relative path would no longer
    // lead to the program.
    bin_ = fs::absolute(support::Bin("initdata")).string();
    if (!fs::exists(bin_)) GTEST_SKIP() << bin_ << " not built";
    dir_ = support::MakeTempDir("initdata_");
    old_ = fs::current_path();
    fs::current_path(dir_);
    platform::HeadlessStart();
    kernel::CoreInit();
    db::DbfInit();
    // Tests look at Core.ErrorCode after opening a table, so an error has to come back to them
    // instead of ending the run.
    kernel::Core.HaltOnError = false;
  }
  void TearDown() override {
    // GoogleTest calls TearDown after a skip in SetUp too. dir_ is still empty then, nothing was
    // started, and old_ holds no folder to return to.
    if (dir_.empty()) return;
    db::CloseDatabases();
    // Leaves the temporary folder before it is removed.
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  // Runs initdata with the arguments and stdin text; the exit status, with
  // stdout and stderr in out_.
  int Run(const std::string& args, const std::string& input = "") {
    // Standard input is a file and so never a terminal: initdata reads the password as one line.
    // With the default empty input it meets end of file at once.
    WriteAll("IN.TXT", input);
    // The arguments go to the shell as they are, so a caller must quote a path with blanks itself.
    std::string cmd = bin_ + " " + args + " < IN.TXT > OUT.TXT 2>&1";
    int rc = std::system(cmd.c_str());
    out_ = ReadAll("OUT.TXT");
    // A child ended by a signal gives -1, which no exit status (0 to 255) can equal.
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  // Appends one record to CONFIG.DBF, so the first call in a new folder makes company 1 and the
  // next company 2, the numbers --company takes. A failed ASSERT leaves only this helper; the
  // calling test goes on.
  void AddCompany(const std::string& master, const std::string& asset,
                  const std::string& folder = "d") {
    programs::ConfigRec cfg;
    db::Select(1);
    db::USE(folder + "/CONFIG", cfg.bytes.data(), programs::ConfigRec::kSize);
    ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
    // The record is cleared before the setters fill it; the other way round would lose the names.
    db::ClearRecord();
    cfg.setCompany("Test Co");
    cfg.setMasterFile(master);
    cfg.setAssetFile(asset);
    db::Append();
    // Closed before cfg, whose bytes the table was opened with, goes out of scope, and before the
    // child process opens the same file.
    db::CloseDatabases();
  }
  std::string bin_, out_;
  fs::path dir_, old_;
};

TEST_F(InitData, FolderGetsConfigAndAnOwnerOnlyCipherFile) {
  ASSERT_EQ(Run("d", "Pa55 w\xc3\xb6rd\n"), 0) << out_;     // UTF-8 o-umlaut: CP437 94h
  EXPECT_EQ(out_, "Made d/CONFIG.DBF and d/SCREEN.CIK\n");  // the names as stored
  EXPECT_TRUE(fs::is_directory("d"));
  // Equality over the whole mask also demands that group and others have no permission bits: the
  // mode is 0600.
  EXPECT_EQ(fs::status("d/SCREEN.CIK").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  programs::ConfigRec cfg;
  db::USE("d/CONFIG", cfg.bytes.data(), programs::ConfigRec::kSize);
  EXPECT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  EXPECT_EQ(db::RecCount(), 0);
  db::CloseDatabases();
  // The gate takes the password as its code page 437 bytes.
  fs::current_path("d");
  // The keys, with the closing Enter, are queued before the gate runs, since nobody is there to
  // type.
  platform::HeadlessType("Pa55 w\x94rd\r");
  EXPECT_NO_THROW(programs::MasterPasswordGate());
  fs::current_path(dir_);
  // Never over an existing file.
  std::string before = ReadAll("d/SCREEN.CIK");
  EXPECT_NE(Run("d", "other\n"), 0);
  EXPECT_NE(out_.find("CONFIG.DBF"), std::string::npos) << out_;
  EXPECT_EQ(ReadAll("d/SCREEN.CIK"), before);
}

TEST_F(InitData, BadPasswordsCreateNothing) {
  // In turn: an empty line, a control character, 256 characters (one over the limit of 255), and
  // no input at all.
  for (const std::string& pw : {std::string("\n"), std::string("tab\there\n"),
                                std::string(256, 'x') + "\n", std::string("")}) {
    EXPECT_NE(Run("d", pw), 0) << pw;
    // This also keeps the rounds independent: a CONFIG.DBF left by one would make the next fail
    // whatever its password.
    EXPECT_FALSE(fs::exists("d/CONFIG.DBF")) << pw;
  }
  EXPECT_NE(Run(""), 0);
  EXPECT_NE(Run("d --bogus"), 0);
}

TEST_F(InitData, CompanyTablesFromTheConfigRecord) {
  ASSERT_EQ(Run("d", "pw\n"), 0) << out_;
  EXPECT_NE(Run("d --company 1"), 0);  // no such record yet
  AddCompany("accts", "Assets");
  ASSERT_EQ(Run("d --company 1"), 0) << out_;
  EXPECT_EQ(out_, "Made d/ACCTS.DBF, d/ASSETS.DBF and d/ASSETS.DBT\n");  // the names as stored
  for (const char* f : {"d/ACCTS.DBF", "d/ASSETS.DBF", "d/ASSETS.DBT"})
    EXPECT_TRUE(fs::exists(f)) << f;
  EXPECT_EQ(ReadAll("d/ASSETS.DBT").size(), 513u);
  programs::AssetRec rec;
  db::USE("d/ASSETS", rec.bytes.data(), programs::AssetRec::kSize);
  EXPECT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  db::CloseDatabases();
  // Again: the files exist, nothing is touched.
  const std::string master = ReadAll("d/ACCTS.DBF");
  // Unlike a repeated plain or --demo run, finding both tables in place counts as success here.
  EXPECT_EQ(Run("d --company 1"), 0) << out_;
  EXPECT_EQ(out_, "d/ACCTS.DBF and d/ASSETS.DBF exist already and are left as they are\n");
  // A company that shares the master file gets its own asset table only.
  AddCompany("ACCTS", "assets2");
  ASSERT_EQ(Run("d --company 2"), 0) << out_;
  EXPECT_EQ(out_,
            "Made d/ASSETS2.DBF and d/ASSETS2.DBT; d/ACCTS.DBF exists already and is left as it "
            "is\n");
  // Compared byte for byte, so even a master table rewritten with no records would be noticed if
  // its contents differed.
  EXPECT_EQ(ReadAll("d/ACCTS.DBF"), master);
  EXPECT_TRUE(fs::exists("d/ASSETS2.DBF"));
}

TEST_F(InitData, CompanyRefusesStrayFilesAndBadNames) {
  ASSERT_EQ(Run("d", "pw\n"), 0) << out_;
  AddCompany("ACCTS", "ASSETS");
  WriteAll("d/x", "");
  // The file written as d/x is found as d/X, so a lower-case name on disk takes a direct rename.
  fs::rename("d/X", "d/assets.ind");  // a stray index, in lower case
  EXPECT_NE(Run("d --company 1"), 0);
  EXPECT_NE(out_.find("assets.ind"), std::string::npos) << out_;
  // The master table had no conflict of its own; the stray index beside the asset table stops
  // both.
  EXPECT_FALSE(fs::exists("d/ACCTS.DBF"));
  for (auto [m, a] : std::vector<std::pair<std::string, std::string>>{
           {"CONFIG", "ASSETS"}, {"SAME", "same"}, {"A.B", "ASSETS"}, {"ACCTS", "chgdasst"}}) {
    // Record 1 stays ACCTS and ASSETS, so each pair becomes record 2.
    AddCompany(m, a);
    EXPECT_NE(Run("d --company 2"), 0) << m << " " << a;
    // CONFIG.DBF is there from the first run, so its absence cannot be checked.
    if (m != "CONFIG") {
      EXPECT_FALSE(fs::exists("d/" + m + ".DBF")) << m;
    }
    programs::ConfigRec cfg;
    db::USE("d/CONFIG", cfg.bytes.data(), programs::ConfigRec::kSize);
    db::GO(2);
    db::DeleteRec();
    // DeleteRec only marks the record; Pack removes it, so that the next pair is record 2 again.
    db::Pack();
    db::CloseDatabases();
  }
}

// Folders named with blanks, as the shell passes them: each of the three
// kinds of run makes its files there.
TEST_F(InitData, FoldersWithBlanks) {
  // The parent folder "a b" is missing too, so initdata has to make both levels.
  const std::string demo = (dir_ / "a b" / "demo").string();
  ASSERT_EQ(Run("'" + demo + "' --demo"), 0) << out_;
  for (const char* f : {"CONFIG.DBF", "SCREEN.CIK", "DEMOMST.DBF", "DEMOAST.DBF", "DEMOAST.DBT"})
    EXPECT_TRUE(fs::exists(demo + "/" + f)) << f;
  // Two blanks in a row: without quotes the shell would split the path and lose both.
  const std::string company = (dir_ / "c  d").string();
  ASSERT_EQ(Run("'" + company + "'", "pw\n"), 0) << out_;
  AddCompany("accts", "assets", company);
  ASSERT_EQ(Run("'" + company + "' --company 1"), 0) << out_;
  for (const char* f : {"ACCTS.DBF", "ASSETS.DBF", "ASSETS.DBT"})
    EXPECT_TRUE(fs::exists(company + "/" + f)) << f;
}

TEST_F(InitData, DemoIsReadByPythonDbfWithItsValues) {
  ASSERT_EQ(Run("d --demo"), 0) << out_;
  EXPECT_NE(out_.find(initdata::kDemoPassword), std::string::npos) << out_;
  // The check needs both Python modules; without them it is passed over and the rest of the test
  // still runs.
  if (std::system("/usr/bin/python3 -c 'import dbf, dbfread' >/dev/null 2>&1") == 0) {
    WriteAll("CHECK.PY", kDemoCheck);
    // The script opens its tables under d/, so it runs before the current folder changes to d.
    EXPECT_EQ(std::system("/usr/bin/python3 CHECK.PY > CHECK.TXT 2>&1"), 0) << ReadAll("CHECK.TXT");
  }
  fs::current_path("d");
  platform::HeadlessType(std::string(initdata::kDemoPassword) + "\r");
  EXPECT_NO_THROW(programs::MasterPasswordGate());
  // Back to the temporary folder, where d in the next run means the demo folder again and not a
  // new d/d.
  fs::current_path(dir_);
  EXPECT_NE(Run("d --demo"), 0);
  EXPECT_NE(out_.find("exist"), std::string::npos) << out_;
}

}  // namespace
