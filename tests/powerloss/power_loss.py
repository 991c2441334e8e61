#!/usr/bin/python3
"""Power cuts at every moment of a run, through the file layer's call log.

Makes a demo company whose assets each carry the note "Note of asset
<number>", lets the program build its indexes in a first run, then does one
run of work with FA_FILE_LOG set, so that the file layer writes down every
call that changes the disk (platform/dos.h). From that log it rebuilds the
folder as a power cut after each prefix of the calls would leave it: every
file holds what it held at its last fsync (commit) in the prefix, a file
never committed what it held before the run (empty when it is new), and the
folder's names are those of its last commit (commitdir) in the prefix, so a
rename or an erase that was never followed by one is undone. Each distinct
state is started on: the program must come up to its form without an error
(an index left marked by the cut work is built anew), leave with status 0,
and afterwards

  refused     starts that did not come to the form or ended with an error
  lost        records there before the run, not deleted by it, now missing
  doubled     records whose number is there twice
  notes       assets whose note is not their own
  indexes     index files that were trusted or left but do not match their
              table (indcheck, and each node's key against its record),
              checked before the start (an index not marked as left behind
              is trusted as it stands) and after it

Runs (each starts with the other program's index missing, so that the
start-up build is part of it):
  zebur   deletes the first asset in key order, edits the next one's note,
          adds an asset, and leaves, so that the exit pack runs
  mokta   adds two accounts, deletes one of them, and leaves (the exit pack)

Usage: /usr/bin/python3 tests/powerloss/power_loss.py --build build --run zebur
                                 [--assets 50] [--keep DIR]
Exit status 0 when every state is clean, 1 when one is not, 77 (skipped)
without python3-dbf. Only the processes it starts are signalled, by their pid.
"""
import argparse
import hashlib
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "killrun"))
try:
    from kill_run import Run, make_company  # noqa: E402
except ImportError:  # python3-dbf missing
    print("power_loss: python3-dbf not installed, skipped")
    sys.exit(77)

F2, F3, F4, F5, F8, F9 = "\x1bOQ", "\x1bOR", "\x1bOS", "\x1b[15~", "\x1b[19~", "\x1b[20~"
PGDN, DOWN, ALT_X = "\x1b[6~", "\x1b[B", "\x1bx"

PROGRAMS = {
    # program: a text of its form, the key that leaves
    "zebur": ("Asset Account:", F3),
    "mokta": ("F1 - Help", F5),
}
INDEXES = {
    # index: its table, its key maker (the record's fields -> the key)
    "DEMOAST.IND": ("DEMOAST.DBF", lambda r: r["ACCOUNT"].upper()[:2].ljust(2) +
                    r["ASSETNO"][:6].ljust(6)),
    "DEMOMST.IND": ("DEMOMST.DBF", lambda r: r["ACCOUNT"].upper()[:2].ljust(2)),
}
MISSING = {"zebur": "DEMOMST.IND", "mokta": "DEMOAST.IND"}
ERRORS = (b"Error #", b"corrupt", b"Please delete", b"Program halted")


# ---- the tables, read byte by byte ----------------------------------------------------------------

def read_table(folder, name):
    """Live and deleted records of a dBASE III table: a list of dicts of the
    field texts (latin-1), with "_deleted" and "_notes" (the memo's text)."""
    path = os.path.join(folder, name)
    data = open(path, "rb").read()
    if len(data) < 32:
        raise ValueError("%s: %d bytes, no header" % (name, len(data)))
    count, header_len, record_len = struct.unpack_from("<IHH", data, 4)
    fields, at = [], 32
    while at + 32 <= header_len and data[at] != 0x0D:
        fname = data[at:at + 11].split(b"\0")[0].decode("latin-1")
        fields.append((fname, chr(data[at + 11]), data[at + 16]))
        at += 32
    memo = None
    memo_path = os.path.splitext(path)[0] + ".DBT"
    if any(t == "M" for _, t, _ in fields) and os.path.exists(memo_path):
        memo = open(memo_path, "rb").read()
    if header_len + count * record_len > len(data):
        raise ValueError("%s: %d records counted, the file holds fewer" % (name, count))
    records = []
    for n in range(count):
        raw = data[header_len + n * record_len:header_len + (n + 1) * record_len]
        rec, pos = {"_deleted": raw[0:1] == b"*"}, 1
        for fname, ftype, flen in fields:
            rec[fname] = raw[pos:pos + flen].decode("latin-1")
            if ftype == "M":
                block = rec[fname].strip()
                text = ""
                if block and memo is not None:
                    start = int(block) * 512
                    end = memo.find(b"\x1a", start)
                    text = memo[start:end if end >= 0 else len(memo)].decode("latin-1")
                rec["_notes"] = text
            pos += flen
        records.append(rec)
    return records


def index_findings(build, folder, index, trusted_only):
    """What is wrong with an index file beside its table (empty: nothing).
    trusted_only: an index marked as left behind (count -1) is no finding."""
    table, key_of = INDEXES[index]
    path = os.path.join(folder, index)
    if not os.path.exists(path):
        return [] if trusted_only else ["%s is missing" % index]
    data = open(path, "rb").read()
    if len(data) < 21:
        return ["%s: %d bytes" % (index, len(data))]
    sig, first, last, length = struct.unpack_from("<HiiB", data, 0)
    (count,) = struct.unpack_from("<i", data, 13)
    if trusted_only and sig == 0x5431 and count == -1:
        return []
    try:
        records = read_table(folder, table)
    except (OSError, ValueError) as e:
        return ["%s beside a table that cannot be read: %s" % (index, e)]
    found = []
    check = subprocess.run([os.path.join(build, "bin", "indcheck"), path, str(len(records))],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if check.returncode != 0:
        found.append("%s: %s" % (index, " / ".join(
            l for l in check.stdout.splitlines() if l.startswith("BROKEN"))[:300]))
    size = length + 21
    wrong = 0
    for k in range(1, len(data) // size):
        rec_no, own = struct.unpack_from("<ii", data, k * size)
        key = data[k * size + 21:k * size + 21 + length].decode("latin-1")
        if own != k or rec_no < 1 or rec_no > len(records):
            continue  # a freed node or the placeholder: indcheck judges those
        if key != key_of(records[rec_no - 1]):
            wrong += 1
    if wrong:
        found.append("%s: %d nodes whose key is not their record's" % (index, wrong))
    return found


# ---- the run and its log ------------------------------------------------------------------------

def start(exe, folder, log=None):
    if log:
        os.environ["FA_FILE_LOG"] = log
    try:
        return Run(exe, folder)
    finally:
        os.environ.pop("FA_FILE_LOG", None)


def wait(run, text, since=0, seconds=20):
    """Waits until the output from since on shows text; where it ends."""
    want = text.encode()
    for _ in range(int(seconds / 0.05)):
        at = run.out.find(want, since)
        if at >= 0:
            return at + len(want)
        if run.status is not None:
            break
        run.pump(0.05)
    raise RuntimeError("the run did not show %r:\n%s" %
                       (text, run.out.decode(errors="replace")[-600:]))


def step(run, keys, text):
    """Sends keys and waits for the text they bring."""
    mark = len(run.out)
    run.send(keys)
    return wait(run, text, mark)


def save(run, message):
    """F9, and the save's message shown and cleared again."""
    wait(run, " " * len(message), step(run, F9, message))
    run.pump(0.3)


def screen_text(out):
    """The words of a program's output, without its escape sequences."""
    text = re.sub(r"\x1b(\[[0-9;?]*[ -/]*[@-~]|\([0-9A-Za-z]|[=>])", " ", out.decode(errors="replace"))
    return " ".join(text.split())[-600:]


def leave_run(run, key):
    """Sends the key that leaves until the program has ended (a key typed
    while the start is still at work may be dropped); its status."""
    for _ in range(5):
        run.send(key)
        run.pump(3)
        if run.status is not None:
            break
    return run.finish(10)


def zebur_work(run):
    wait(run, "Asset Account:")
    run.pump(0.5)
    run.send(PGDN)
    run.pump(0.5)
    step(run, F2, "Are you sure you want to delete this asset? Y/N")
    run.send("Y")
    run.pump(0.5)
    run.send(DOWN * 3)
    run.pump(0.3)
    step(run, F4, "Esc to quit/no save")
    run.send("Edited ")
    run.pump(0.3)
    run.send(ALT_X)
    run.pump(0.5)
    save(run, "Replacing.....")
    # A blank form for the new asset (the form is saved: no question).
    mark = len(run.out)
    run.send(F8)
    run.pump(0.5)
    if b"Ok to Save?" in run.out[mark:]:
        run.send("N")
        run.pump(0.5)
    run.send("5\r")
    run.pump(0.3)
    run.send("779\r\rNew laptop\r\r\r\r1000\r01/02/25\r")
    run.pump(0.4)
    save(run, "Appending.....")
    run.send(F3)


def mokta_work(run):
    wait(run, "F1 - Help")
    run.pump(0.5)
    for account, name in (("8", "Spare"), ("7", "Tools")):
        run.send(account + "\r" + name + "\r0\r1\r1\r1\rY\r")
        run.pump(0.4)
        save(run, "Appending.....")
        if account == "8":
            run.send(F8)
            run.pump(0.4)
            step(run, "8\r", "Spare")
            run.pump(0.3)
            step(run, F2, "Land")
            run.pump(0.3)
            run.send(F8)
            run.pump(0.4)
    run.send(F5)


def live_keys(folder, run_name):
    """Number -> note (assets) or account -> description (accounts) of the
    live records, with the numbers found more than once."""
    table, field, text = (("DEMOAST.DBF", "ASSETNO", "_notes") if run_name == "zebur" else
                          ("DEMOMST.DBF", "ACCOUNT", "DESCRIPT"))
    found, doubled = {}, []
    for r in read_table(folder, table):
        if r["_deleted"]:
            continue
        k = r[field].strip()
        if k in found:
            doubled.append(k)
        found[k] = r.get(text, "")
    return found, doubled


# ---- the power-cut model --------------------------------------------------------------------------

class Disk:
    """The files of one folder: what each holds now and what it held at its
    last commit, and the folder's names now and at its last commit."""

    def __init__(self, folder):
        self.folder = os.path.realpath(folder)
        self.now, self.kept = {}, {}  # file id -> bytes
        self.ino = {}  # inode number -> file id
        self.names, self.kept_names = {}, {}  # name -> file id
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            if os.path.isfile(path) and not os.path.islink(path):
                fid = len(self.now)
                self.now[fid] = bytearray(open(path, "rb").read())
                self.kept[fid] = bytes(self.now[fid])
                self.ino[os.stat(path).st_ino] = fid
                self.names[name] = self.kept_names[name] = fid

    def name(self, path):
        full = os.path.normpath(os.path.join(self.folder, path))
        return os.path.basename(full) if os.path.dirname(full) == self.folder else None

    def apply(self, line):
        op, ino, rest = (line.rstrip("\n").split(" ", 2) + [""])[:3]
        ino = int(ino)
        if op == "open":
            truncated, path = rest.split(" ", 1)
            name = self.name(path)
            if name is None:
                self.ino.pop(ino, None)
                return
            if name not in self.names:  # created: a new file, whatever its inode was before
                fid = len(self.now)
                self.now[fid], self.kept[fid] = bytearray(), b""
                self.names[name] = fid
            self.ino[ino] = self.names[name]
            if truncated == "1":
                del self.now[self.names[name]][:]
        elif op == "write" and ino in self.ino:
            pos, data = rest.split(" ")
            pos, data, f = int(pos), bytes.fromhex(data), self.now[self.ino[ino]]
            if len(f) < pos:
                f.extend(b"\0" * (pos - len(f)))
            f[pos:pos + len(data)] = data
        elif op == "truncate" and ino in self.ino:
            f, size = self.now[self.ino[ino]], int(rest)
            if len(f) > size:
                del f[size:]
            else:
                f.extend(b"\0" * (size - len(f)))
        elif op == "commit" and ino in self.ino:
            self.kept[self.ino[ino]] = bytes(self.now[self.ino[ino]])
        elif op == "rename":
            a, b = (self.name(p) for p in rest.split("\t"))
            if a in self.names and b is not None:
                self.names[b] = self.names.pop(a)
        elif op == "erase":
            self.names.pop(self.name(rest), None)
        elif op == "commitdir" and self.name(os.path.join(rest, "x")) == "x":
            self.kept_names = dict(self.names)

    def after_power_cut(self):
        return {name: self.kept[fid] for name, fid in self.kept_names.items()}


def states_of(folder, log):
    """The distinct folders a power cut after each prefix of the log leaves,
    each with the number of calls of the first prefix that leaves it; and
    the number of calls."""
    disk = Disk(folder)
    states, seen = [], set()
    lines = open(log).readlines()
    for n in range(len(lines) + 1):
        if n:
            disk.apply(lines[n - 1])
        files = disk.after_power_cut()
        digest = hashlib.sha256(repr(sorted((k, hashlib.sha256(v).hexdigest())
                                            for k, v in files.items())).encode()).hexdigest()
        if digest not in seen:
            seen.add(digest)
            states.append((n, files))
    return states, len(lines)


# ---- the check of one state ---------------------------------------------------------------------

def check_state(build, exe, run_name, files, folder, before, deleted):
    problems = {"refused": [], "lost": [], "doubled": [], "notes": [], "indexes": []}
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    for index in INDEXES:
        problems["indexes"] += ["before the start: " + f
                                for f in index_findings(build, folder, index, True)]
    ready, leave = PROGRAMS[run_name]
    run = start(exe, folder)
    came = run.wait_text(ready, 30)
    run.pump(0.5)
    shown = run.out
    if not came or any(e in shown for e in ERRORS):
        run.kill()
        problems["refused"].append(("an error: " if came else "no form: ") + screen_text(shown))
        return problems
    status = leave_run(run, leave)
    if status != 0:
        problems["refused"].append("status %s: %s" % (status, screen_text(run.out)))
    for index in INDEXES:
        problems["indexes"] += index_findings(build, folder, index, False)
    try:
        after, doubled = live_keys(folder, run_name)
    except (OSError, ValueError) as e:
        problems["lost"].append("the table cannot be read: %s" % e)
        return problems
    problems["lost"] += sorted(k for k in before if k not in after and k not in deleted)
    problems["doubled"] += doubled
    if run_name == "zebur":
        problems["notes"] += sorted(k for k, v in after.items()
                                    if v and not v.split("\r")[0].endswith("Note of asset " + k))
    return problems


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--run", choices=sorted(PROGRAMS), default="zebur")
    ap.add_argument("--assets", type=int, default=50)
    ap.add_argument("--keep", default=None, help="folder to keep the work in")
    a = ap.parse_args()
    build = os.path.abspath(a.build)
    exe = os.path.join(build, "bin", a.run)
    work = a.keep or tempfile.mkdtemp(prefix="fa_powerloss_")
    if os.path.exists(work):
        shutil.rmtree(work)
    company, log = os.path.join(work, "company"), os.path.join(work, "calls.log")
    make_company(build, company, a.assets)
    ready, leave = PROGRAMS[a.run]
    first = start(exe, company)  # builds the indexes
    wait(first, ready, 0, 60)
    first.pump(0.3)
    status = leave_run(first, leave)
    if status != 0:
        print("the first run did not end with status 0 but %s: %s" % (status,
                                                                      screen_text(first.out)))
        return 1
    # The run starts with the other program's index missing, so that its
    # start-up build is part of the run.
    os.remove(os.path.join(company, MISSING[a.run]))
    snapshot = os.path.join(work, "before")
    shutil.copytree(company, snapshot)
    before, _ = live_keys(company, a.run)
    # The run's own work, logged; it keeps the inode numbers of the folder.
    run = start(exe, company, log)
    zebur_work(run) if a.run == "zebur" else mokta_work(run)
    status = run.finish()
    after, _ = live_keys(company, a.run)
    deleted = [k for k in before if k not in after]
    added = [k for k in after if k not in before]
    edited = [k for k, v in after.items() if a.run == "zebur" and v.startswith("Edited ")]
    # zebur: one asset gone, one new, one note edited; mokta: of the two new
    # accounts the one deleted is gone again.
    did = status == 0 and ((len(deleted) == 1 and added == ["779"] and len(edited) == 1)
                           if a.run == "zebur" else (deleted == [] and added == ["7"]))
    if not did:
        print("the run did not do its work: status %s, deleted %s, added %s, edited %s" %
              (status, deleted, added, edited))
        return 1
    # The model replays the log on the folder as it was before the run.
    shutil.rmtree(company)
    os.rename(snapshot, company)
    states, calls = states_of(company, log)
    totals = {"refused": 0, "lost": 0, "doubled": 0, "notes": 0, "indexes": 0}
    for at, files in states:
        found = check_state(build, exe, a.run, files, os.path.join(work, "state"), before,
                            deleted)
        bad = {k: v for k, v in found.items() if v}
        for k, v in bad.items():
            totals[k] += 1
        print("after call %4d: %s" % (at, "clean" if not bad else "; ".join(
            "%s: %s" % (k, v)
            for k, v in bad.items())), flush=True)
    print("%s: %d file calls, %d states, refused starts %d, records lost %d, doubled %d, "
          "notes on the wrong asset %d, wrong indexes %d" %
          (a.run, calls, len(states), totals["refused"], totals["lost"], totals["doubled"],
           totals["notes"], totals["indexes"]))
    if not a.keep:
        shutil.rmtree(work)
    return 1 if any(totals.values()) else 0


if __name__ == "__main__":
    sys.exit(main())
