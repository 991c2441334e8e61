#!/usr/bin/python3
"""Random kills of ZEBUR, run by hand (not part of ctest).

Makes a demo company with many assets, each with the note "Note of asset
<number>", then again and again starts `zebur 1` on a pseudo-terminal, does
one piece of work (adds an asset, or deletes one and leaves, so that the
exit pack runs, or starts with the asset index missing, so that the start-up
build runs) and kills it with SIGKILL at a random moment: a random time for
adding and the start-up build, a random file call of the quick exit pack
(through the file layer's fault hook, FA_FILE_FAULT). Which calls the pack
makes is counted once, on a copy of the company, from the file-call log
(FA_FILE_LOG), so that the call drawn lies within the pack. After every kill
it starts ZEBUR again and counts:

  kills             the runs killed
  refused           restarts that did not come up to the form
  records lost      assets that were there before the run and not deleted by
                    it, but missing afterwards
  notes misplaced   assets whose note is not their own

Usage: /usr/bin/python3 tests/killrun/kill_run.py [--build build] [--kills 100] [--assets 2000]
                                 [--seed N] [--keep DIR]
Needs python3-dbf. Only the processes it starts are signalled, by their pid.
"""
import argparse
import fcntl
import os
import random
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

import dbf

F2, F3, F9, PGDN = "\x1bOQ", "\x1bOR", "\x1b[20~", "\x1b[6~"


class Run:
    """One zebur on a pseudo-terminal of 80 x 25."""

    def __init__(self, exe, folder, fault=None):
        pid, fd = os.forkpty()
        if pid == 0:
            os.chdir(folder)
            os.environ["TERM"] = "xterm-256color"
            if fault:
                os.environ["FA_FILE_FAULT"] = fault
            os.execv(exe, [exe, "1"])
        fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.pid, self.fd, self.out, self.status = pid, fd, b"", None

    def pump(self, seconds):
        end = time.time() + seconds
        while time.time() < end and self.status is None:
            r, _, _ = select.select([self.fd], [], [], 0.02)
            if r:
                try:
                    self.out += os.read(self.fd, 65536)
                except OSError:
                    # The terminal is closed: the program is ending, and may
                    # still be at its last work.
                    self.poll()
                    time.sleep(0.02)
            self.poll()

    def poll(self):
        if self.status is None:
            pid, st = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = st

    def wait_text(self, text, seconds):
        end = time.time() + seconds
        while time.time() < end and self.status is None:
            if text.encode() in self.out:
                return True
            self.pump(0.05)
        return text.encode() in self.out

    def send(self, keys):
        os.write(self.fd, keys.encode())

    def kill(self):
        """Kills the run unless it has ended; True when it ended by a kill."""
        self.poll()
        if self.status is None:
            os.kill(self.pid, signal.SIGKILL)  # the pid of the run we started
            _, self.status = os.waitpid(self.pid, 0)
        os.close(self.fd)
        return os.WIFSIGNALED(self.status) and os.WTERMSIG(self.status) == signal.SIGKILL

    def finish(self, seconds=30):
        self.pump(seconds)
        self.poll()
        if self.status is None:
            self.kill()
            return None
        os.close(self.fd)
        return os.waitstatus_to_exitcode(self.status)


def assets(folder):
    """Asset number -> note, for the live records."""
    t = dbf.Table(os.path.join(folder, "DEMOAST.DBF"))
    t.open(dbf.READ_ONLY)
    found = {}
    for r in t:
        if not dbf.is_deleted(r):
            found[r.assetno.strip()] = r.notes.split("\r")[0]
    t.close()
    return found


def make_company(build, folder, count):
    subprocess.run([os.path.join(build, "bin", "initdata"), folder, "--demo"], check=True,
                   stdout=subprocess.DEVNULL)
    t = dbf.Table(os.path.join(folder, "DEMOAST.DBF"))
    t.open(dbf.READ_WRITE)
    for r in t:  # the demo's own assets get notes of the same form
        with r:
            r.notes = "Note of asset %s\r\n" % r.assetno.strip()
    for i in range(count):
        number = "%5d" % (10000 + i) + " "
        t.append({"account": " 5", "assetno": number, "descript": "Asset %d" % i,
                  "notes": "Note of asset %s\r\n" % number.strip()})
    t.close()


# The calls the fault hook counts for the exit pack's kills.
PACK_OPS, PACK_NAME = ("write", "rename", "erase", "commit", "truncate"), "demoast"


def counted_calls(log):
    """The calls of a file-call log the fault hook counts with PACK_OPS and PACK_NAME."""
    paths, count = {}, 0
    with open(log, errors="replace") as f:
        for line in f:
            op, node, rest = (line.rstrip("\n").split(" ", 2) + ["", ""])[:3]
            if op == "open":
                paths[node] = rest.split(" ", 1)[-1]
                continue
            if op not in PACK_OPS:
                continue
            # A handle's calls go by the name it was opened with; rename
            # and erase by the names they are given.
            name = paths.get(node, "") if node != "0" else rest
            count += PACK_NAME in name.lower()
    return count


def delete_one(run):
    """Deletes the first asset of the second page (the exit pack runs on leaving)."""
    run.send(PGDN)
    run.pump(0.3)
    run.send(F2)
    run.pump(0.3)
    run.send("Y")
    run.pump(0.3)


def pack_calls(exe, folder):
    """The first and the last counted call of the exit pack, from a run on a copy."""
    scratch = tempfile.mkdtemp(prefix="fa_killrun_count_")
    try:
        copy, log = os.path.join(scratch, "company"), os.path.join(scratch, "calls.log")
        shutil.copytree(folder, copy)
        os.environ["FA_FILE_LOG"] = log
        try:
            run = Run(exe, copy)
        finally:
            del os.environ["FA_FILE_LOG"]
        if not run.wait_text("Asset Account:", 60):
            run.kill()
            return None
        run.pump(0.3)
        delete_one(run)
        before = counted_calls(log) if os.path.exists(log) else 0
        run.send(F3)
        if run.finish(120) != 0:
            return None
        return before + 1, counted_calls(log)
    finally:
        shutil.rmtree(scratch)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--kills", type=int, default=100)
    ap.add_argument("--assets", type=int, default=2000)
    ap.add_argument("--seed", type=int, default=None)
    ap.add_argument("--keep", default=None, help="folder to keep the company in")
    a = ap.parse_args()
    exe = os.path.abspath(os.path.join(a.build, "bin", "zebur"))
    rnd = random.Random(a.seed)
    folder = a.keep or tempfile.mkdtemp(prefix="fa_killrun_")
    if os.path.exists(folder):
        shutil.rmtree(folder)
    make_company(os.path.abspath(a.build), folder, a.assets)
    pack = pack_calls(exe, folder)
    if not pack or pack[0] > pack[1]:
        print("the exit pack of a run on a copy did not end cleanly")
        return 1
    print("exit pack: counted calls %d to %d of the run" % pack, flush=True)

    kills = refused = lost = misplaced = 0
    counts = {"add": 0, "exit pack": 0, "start-up build": 0}
    for n in range(a.kills):
        before = assets(folder)
        work = rnd.choice(list(counts))
        if work == "start-up build":
            os.remove(os.path.join(folder, "DEMOAST.IND"))
        # The exit pack is quick: it is killed by the file layer's fault hook
        # at a randomly chosen call of the pack, not by a timer.
        fault, nth = None, 0
        if work == "exit pack":
            nth = rnd.randint(*pack)
            fault = "nth=%d,kill,ops=%s,name=%s" % (nth, "+".join(PACK_OPS), PACK_NAME.upper())
        run = Run(exe, folder, fault)
        deleted = None
        if work == "start-up build":
            run.pump(rnd.uniform(0.0, 0.6))
        else:
            if not run.wait_text("Asset Account:", 60):
                refused += 1
                run.kill()
                break
            run.pump(0.3)
            if work == "add":
                run.send("5\r")
                run.pump(0.2)
                run.send("%5d\r\rKilled run %d\r\r\r\r100\r01/02/25\r" % (50000 + n, n))
                run.pump(0.3)
                run.send(F9)
            else:
                delete_one(run)
                deleted = "any"
                run.send(F3)
            run.pump(rnd.uniform(0.0, 0.3) if work == "add" else 5.0)
        killed = run.kill()
        if killed:
            kills += 1
            counts[work] += 1
        # the restart, up to the form and out again
        again = Run(exe, folder)
        if not again.wait_text("Asset Account:", 120):
            refused += 1
            print("restart refused after %s:\n%s" % (work, again.out.decode(errors="replace")[-800:]))
            again.kill()
            break
        again.pump(0.3)
        again.send(F3)
        again.finish()
        after = assets(folder)
        gone = [k for k in before if k not in after]
        if deleted and gone:
            gone = gone[1:]  # the one the run deleted
        lost += len(gone)
        misplaced += sum(1 for k, v in after.items() if v and v != "Note of asset " + k)
        print("%3d %-15s %-6s %d assets, lost %d, misplaced %d%s" %
              (n + 1, work, "killed" if killed else "ended", len(after), lost, misplaced,
               ", call %d" % nth if nth else ""), flush=True)
        if nth and not killed:
            # The pack made fewer calls than counted (the company has changed):
            # count them again on its state now.
            pack = pack_calls(exe, folder) or pack
            print("exit pack: counted calls %d to %d of the run" % pack, flush=True)

    print("kills %d (%s), records lost %d, notes misplaced %d, restarts refused %d" %
          (kills, ", ".join("%s %d" % kv for kv in counts.items()), lost, misplaced, refused))
    if not a.keep:
        shutil.rmtree(folder)
    return 1 if lost or misplaced or refused else 0


if __name__ == "__main__":
    sys.exit(main())
