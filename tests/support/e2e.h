// Support for the tests that run the built programs: where the programs
// are, fresh temporary folders, a shell command's status and output, the
// data folder that initdata makes, python3-dbf as the reader of the tables
// the programs wrote, the cells of a pseudo-terminal's screen, and probes
// that prove the keys sent so far were read.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "tests/pty/pty_harness.h"
#include "tests/support/bin.h"
#include "tests/support/tempdir.h"

namespace support {

// The bytes of a file; empty when it cannot be read.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Bytes of a record of a dBASE table patched in place, offset counted from
// the record's deleted flag (the header gives where records start and their
// size).
inline void PatchRecord(const std::string& path, int record, int offset, const std::string& bytes) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  ASSERT_TRUE(f) << path;
  unsigned char head[12];
  f.read(reinterpret_cast<char*>(head), 12);
  int headerLen = head[8] | head[9] << 8, recordLen = head[10] | head[11] << 8;
  f.seekp(std::streamoff(headerLen + (record - 1) * recordLen + offset));
  f.write(bytes.data(), std::streamsize(bytes.size()));
}

// A word for the shell, in single quotes.
inline std::string Quote(const std::string& s) { return "'" + s + "'"; }

// What a shell command did: its status as std::system gives it (0 for
// success) and what it wrote to stdout and stderr.
struct Output {
  int status = -1;
  std::string text;
};
inline Output RunShell(const std::string& command) {
  const std::string dir = MakeTempDir("fa_shell_");
  const std::string out = dir + "/out";
  Output o;
  o.status = std::system(("(" + command + ") >" + Quote(out) + " 2>&1").c_str());
  o.text = ReadFile(out);
  RemoveTree(dir);
  return o;
}

// initdata run on the data folder dir with the arguments (the demo folder by
// default).
inline Output InitData(const std::string& dir, const std::string& args = "--demo") {
  return RunShell(Quote(Bin("initdata")) + " " + Quote(dir) + " " + args);
}

// Whether python3-dbf is installed (checks of stored records skip without).
inline bool HaveDbf() {
  return std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") == 0;
}

// A python3 script run in the folder dir with the arguments; its output,
// after "python failed: " when it failed.
inline std::string RunPython(const std::string& dir, const std::string& script,
                             const std::string& args = "") {
  const std::string tmp = MakeTempDir("fa_python_");
  const std::string py = tmp + "/script.py";
  std::ofstream(py) << script;
  Output o = RunShell("cd " + Quote(dir) + " && /usr/bin/python3 " + Quote(py) +
                      (args.empty() ? "" : " " + args));
  RemoveTree(tmp);
  return (o.status == 0 ? "" : "python failed: ") + o.text;
}

// Keys whose effect cannot be seen (keys that should do nothing, keys that
// lead to a wait) are proved read without a fixed wait: after them a probe
// is sent, a key whose effect is known, and that effect is waited for. The
// program reads its keys in order, so once the probe has acted every key
// before it has been read and acted on. (A fixed wait would pass on a slow
// machine whether or not the keys had been read.)
inline bool ReadUpTo(pty::Harness& h, const std::string& probe, const std::function<bool()>& shown,
                     int ms = 5000) {
  h.Send(probe);
  return h.WaitFor(shown, ms);
}

// The probe of a form's field: Ins, which turns the insert mode over and
// with it the cursor's shape, and Ins again to turn it back. Not for a field
// cleared by its first key (the probe would be that key).
inline bool FieldReadUpTo(pty::Harness& h, int ms = 5000) {
  const int shape = h.CursorShape();
  return ReadUpTo(
             h, pty::keys::Ins(), [&] { return h.CursorShape() != shape; }, ms) &&
         ReadUpTo(
             h, pty::keys::Ins(), [&] { return h.CursorShape() == shape; }, ms);
}

// The texts of width cells of a screen row from col on.
inline std::string CellsAt(const pty::Harness& h, int row, int col, int width) {
  std::string s;
  for (int c = col; c < col + width; ++c) s += h.CellAt(row, c).text;
  return s;
}

}  // namespace support
