// The 35 work areas: the area table, Select, USE, closing, initialisation
// and exit of the table layer, and its HookTable entries.
//
// Rules:
//  - The current area number is kernel::Hooks.CurrentArea (1..35).
//  - A USE that fails leaves the area empty: every file it opened is closed
//    again before the error is signalled.
//  - A table's stored name is its full path as it is on the disk (what
//    messages show); names are compared upper-cased.
//  - Two areas never hold one file: the check compares stored full paths
//    and file identities (device and inode).
#include <memory>

#include "db/table.h"
#include "db/table_internal.h"
#include "kernel/kernel.h"
#include "platform/runtime.h"

namespace db {

// Owns the open tables and decides which one the rest of the layer works on. USE opens a table in
// a scratch WorkArea, moves it into the current slot, attaches the typed record and loads the
// first record; CloseArea undoes this for the current area. Since closing acts on the current
// area, loops over several areas must make each one current first. DbfInit connects the layer to
// the kernel and registers DbfExitProc, which closes what is still open.
MemoHookTable MemoHooks;

namespace {

// A null slot is a free area. The slot owns its WorkArea, so pointers obtained from Area or
// CurrentWorkArea end with CloseArea.
std::array<std::unique_ptr<WorkArea>, kMaxAreas + 1> areas;  // slot 0 unused
// Handle of the registered exit procedure, -1 while there is none.
int exitToken = -1;

std::string FullPath(const std::string& name) {
  std::string n = name;
  bool absolute = !n.empty() && (n[0] == '/' || n[0] == '\\');
  if (n.size() >= 2 && n[1] == ':') {
    n = n.substr(2);
    absolute = !n.empty() && (n[0] == '/' || n[0] == '\\');
  }
  if (!absolute) {
    std::string dir = platform::CurrentDir();
    if (dir.empty() || dir.back() != '/') dir += '/';
    n = dir + n;
  }
  return n;
}

// Default alias: the last path part up to its first dot, at most 10 characters.
// /D/CUSTOMERLIST.OLD gives CUSTOMERLI. The folder is removed first so that a dot in it doesn't
// cut the name.
std::string NamePart(const std::string& path) {
  size_t cut = path.find_last_of("/\\:");
  std::string n = cut == std::string::npos ? path : path.substr(cut + 1);
  size_t dot = n.find('.');
  if (dot != std::string::npos) n = n.substr(0, dot);
  return n.substr(0, 10);
}

// A USE text as its keywords are looked for in: upper-cased, one blank
// after it, no two blanks together.
std::string KeywordText(const std::string& text) {
  std::string s = kernel::TrimRight(StripLeading(text));
  UpperCase(s);
  s += ' ';
  for (size_t p; (p = s.find("  ")) != std::string::npos;) s.erase(p, 1);
  return s;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  std::string ua = a, ub = b;
  UpperCase(ua);
  UpperCase(ub);
  if (ua == ub) return true;
  platform::FileIdentity ia, ib;
  return platform::GetFileIdentity(a, &ia) && platform::GetFileIdentity(b, &ib) && ia == ib;
}

WorkArea* Area(int n) {
  if (n < 1 || n > kMaxAreas) return nullptr;
  return areas[n].get();
}

uint8_t CurrentAreaNumber() { return kernel::Hooks.CurrentArea; }

WorkArea* CurrentWorkArea() { return Area(kernel::Hooks.CurrentArea); }

void SetCurrentArea(uint8_t n) { kernel::Hooks.CurrentArea = n; }

void Select(uint8_t n) {
  kernel::Core.ErrorCode = 0;
  if (n >= 1 && n <= kProgramAreas) {
    SetCurrentArea(n);
    return;
  }
  if (n == 0) {
    // Takes the lowest free area; when none is free, the current area stays as it was.
    for (int i = 1; i <= kProgramAreas; ++i)
      if (!areas[i]) {
        SetCurrentArea(uint8_t(i));
        return;
      }
    kernel::SignalError(220, "No free workarea available [Select(0)]");
    return;
  }
  kernel::SignalError(220, "Invalid workarea selected = [Select(" + std::to_string(n) + ")]");
}

namespace {

// The error of a call with no table in the current area; kept out of line so
// that the check itself, made by every table call, stays a few instructions.
[[gnu::noinline, gnu::cold]] void NoDatabaseError(std::string_view proc) {
  kernel::SignalError(215, "No database in use [" + std::string(proc) +
                               "]  WorkArea = " + std::to_string(CurrentAreaNumber()));
}

}  // namespace

bool NoDatabaseInUse(std::string_view proc) {
  if (CurrentWorkArea()) return false;
  NoDatabaseError(proc);
  return true;
}

bool InUseCheck(const std::string& name, const std::string& proc) {
  for (int i = 1; i <= kProgramAreas; ++i) {
    // The current area is skipped because its table is the one being replaced; USE has closed it
    // already.
    if (i == CurrentAreaNumber() || !areas[i]) continue;
    if (SameFile(areas[i]->FileName, name)) {
      kernel::SignalError(214, "File: " + name + " is already in use." + " [" + proc + "]");
      return true;
    }
  }
  return false;
}

void CloseArea() {
  uint8_t cur = CurrentAreaNumber();
  WorkArea* a = CurrentWorkArea();
  if (!a) return;
  kernel::CoreSettings& core = kernel::Core;
  kernel::HookTable& hk = kernel::Hooks;
  // A changed table gets its header stamped: what another tool appended is
  // taken in first, while its indexes can still be marked.
  if (a->State == kStateRewritten || a->State == kStateAppended) TakeInPeerAppends(*a);
  if (core.IndexLayerLinked && hk.IndexActive && hk.IndexActive() && hk.CloseIndexesHook)
    hk.CloseIndexesHook();
  // The memo file's last writes go out at its close: an error there (with
  // HaltOnError off) is the caller's to see, also when the table closes well.
  uint16_t memoCode = 0;
  std::string memoMsg;
  if (a->HasMemo && MemoHooks.CloseMemo) {
    core.ErrorCode = 0;
    MemoHooks.CloseMemo();
    memoCode = core.ErrorCode;
    memoMsg = core.ErrorMsg;
  }
  CloseDbf(*a);
  if (core.ErrorCode == 0 && memoCode != 0) {
    core.ErrorCode = memoCode;
    core.ErrorMsg = memoMsg;
  }
  // A failed close (already reported) must not leak the handle.
  if (a->File != platform::kNoFile) platform::FileClose(a->File);
  areas[cur].reset();
}

void CloseDatabases() {
  kernel::Core.ErrorCode = 0;
  for (int i = 1; i <= kProgramAreas; ++i) {
    SetCurrentArea(uint8_t(i));
    CloseArea();
  }
  SetCurrentArea(1);
}

namespace {

// USE, the table opened only to be read when forReading.
void OpenArea(const std::string& specIn, void* buffer, uint16_t size, bool forReading) {
  kernel::Core.ErrorCode = 0;
  CloseArea();
  const std::string given = kernel::TrimRight(StripLeading(specIn));
  if (given.empty()) return;
  std::string spec = KeywordText(given);

  if (spec.find("LINKED LIST") != std::string::npos ||
      spec.find("VIRTUAL FILE") != std::string::npos) {
    kernel::SignalError(1101, "[USE(" + spec + ",<@Buffer>,<size>)]");
    return;
  }
  if ((buffer == nullptr) != (size == 0)) {
    kernel::SignalError(220,
                        "Buffer is NIL or size is zero, attempting to open " + spec + " [USE]");
    return;
  }
  // The file name, then the keywords after it. A name with a blank in its
  // folder is taken as it stands; any other as the upper-cased text has it.
  std::string fileName = kernel::LeadingFileName(given);
  std::string words;
  if (fileName.find(' ') == std::string::npos) {
    fileName = spec.substr(0, spec.find(' '));
    words = spec.substr(fileName.size());
  } else {
    words = ' ' + KeywordText(given.substr(fileName.size()));
  }
  std::string alias;
  size_t ap = words.find(" ALIAS ");
  if (ap != std::string::npos) {
    alias = words.substr(ap + 7, 10);
    size_t b = alias.find(' ');
    if (b != std::string::npos) alias = alias.substr(0, b);
  }
  std::string full = FullPath(fileName);
  if (alias.empty()) {
    alias = NamePart(full);
    UpperCase(alias);
  }
  full = platform::DiskPath(DefaultExt(full, "DBF"));

  if (InUseCheck(full, "USE")) return;

  auto scratch = std::make_unique<WorkArea>();
  scratch->FileName = full;
  scratch->ReadShared = forReading;
  OpenDbf(*scratch);
  if (kernel::Core.ErrorCode != 0 || scratch->File == platform::kNoFile) return;

  uint8_t cur = CurrentAreaNumber();
  scratch->Alias = alias;
  WorkArea* a = scratch.get();
  areas[cur] = std::move(scratch);

  // Failures from here on close the table again before they are reported.
  auto fail = [&](uint16_t code, const std::string& msg) {
    CloseArea();
    kernel::SignalError(code, msg);
  };
  uint16_t need = TypedRecordSize(*a);
  if (buffer == nullptr) {
    if (platform::MaxAvail() <= need) return fail(217, "[USE(" + fileName + ",NIL,0)]");
    a->OwnedTyped.assign(need, 0);
    buffer = a->OwnedTyped.data();
    size = need;
    a->OwnsTyped = true;
  }
  if (size != need)
    return fail(216, "Database record/buffer size mismatch: " + full + " [USE]" + "\n\r" +
                         "Record Size=" + std::to_string(need) +
                         ", Buffer Size=" + std::to_string(size));
  a->TypedRec = static_cast<uint8_t*>(buffer);
  a->TypedSize = size;
  for (int i = 1; i <= kProgramAreas; ++i) {
    if (i == cur || !areas[i]) continue;
    if (areas[i]->Alias == alias)
      return fail(220, "Alias name \"" + alias + "\"" + " already in use." + " [USE]");
  }
  if (a->RecordCount > 0) {
    GoTop();
    if (kernel::Core.ErrorCode != 0) {
      // The first record cannot be read (HaltOnError off): no table.
      uint16_t code = kernel::Core.ErrorCode;
      std::string msg = kernel::Core.ErrorMsg;
      CloseArea();
      kernel::Core.ErrorCode = code;
      kernel::Core.ErrorMsg = msg;
      return;
    }
  } else {
    std::fill(a->TypedRec, a->TypedRec + a->TypedSize, 0);
    ClearRecord(*a);
    a->AtBof = a->AtEof = true;
  }
  if (a->HasMemo && MemoHooks.OpenMemo && CurrentWorkArea() == a)
    MemoHooks.OpenMemo(StripExt(full));
}

}  // namespace

void USE(const std::string& spec, void* buffer, uint16_t size) {
  OpenArea(spec, buffer, size, false);
}

void UseForReading(const std::string& spec, void* buffer, uint16_t size) {
  OpenArea(spec, buffer, size, true);
}

void DbfName(std::string& s) {
  WorkArea* a = CurrentWorkArea();
  s = a ? a->FileName : std::string();
}

std::string DbfName() {
  std::string s;
  DbfName(s);
  return s;
}

// Returns a copy, or an empty function when no table is open; SetRelation likewise does nothing
// then.
std::function<void()> GetRelation() {
  WorkArea* a = CurrentWorkArea();
  return a ? a->Relation : std::function<void()>();
}

void SetRelation(const std::function<void()>& proc) {
  if (WorkArea* a = CurrentWorkArea()) a->Relation = proc;
}

void DbfExitProc() {
  // Unregistering first keeps the procedure from running a second time at exit. Repeated calls do
  // no harm, as closing an empty area does nothing.
  if (exitToken >= 0) {
    platform::RemoveExitProc(exitToken);
    exitToken = -1;
  }
  // CloseDatabases stops at kProgramAreas, so the two areas above it are closed here.
  for (uint8_t n : {uint8_t(34), uint8_t(35)}) {
    SetCurrentArea(n);
    CloseArea();
  }
  CloseDatabases();
}

void DbfInit() {
  if (exitToken >= 0) platform::RemoveExitProc(exitToken);
  exitToken = platform::AddExitProc([] {
    exitToken = -1;
    DbfExitProc();
  });
  // A second start in one process (tests start the modules again): what the
  // first start left open is closed as CloseArea closes it, headers written,
  // so that no handle, lock or memo record outlives it. Nobody is there to
  // be told of a failure now.
  kernel::CoreSettings& core = kernel::Core;
  const bool halt = core.HaltOnError;
  const uint16_t code = core.ErrorCode;
  const std::string msg = core.ErrorMsg;
  const uint8_t current = CurrentAreaNumber();
  core.HaltOnError = false;
  for (int n = 1; n <= kMaxAreas; ++n) {
    if (!areas[n]) continue;
    SetCurrentArea(uint8_t(n));
    CloseArea();
    areas[n].reset();
  }
  SetCurrentArea(current);
  core.HaltOnError = halt;
  core.ErrorCode = code;
  core.ErrorMsg = msg;
  BusyInit();
  kernel::HookTable& hk = kernel::Hooks;
  hk.SkipRaw = [] { SkipRaw(); };
  hk.EofFlag = [] { return EofFlag(); };
  hk.GoFirstRaw = [] { GoFirstRaw(); };
  hk.RecNo = [] { return RecNo(); };
  hk.GoRaw = [](int32_t n) { GoRaw(n); };
  hk.GoRawFields = [](int32_t n, const std::vector<uint8_t>& fields) { GoRawFields(n, fields); };
  hk.RecCount = [] { return RecCount(); };
  hk.DbfName = [] { return DbfName(); };
  hk.RecordVisible = [] { return RecordVisible(); };
  hk.BusyTick = [] { BusyTick(); };
  hk.GetRelation = [] { return GetRelation(); };
  hk.SetRelation = [](const kernel::RelationProc& p) { SetRelation(p); };
  kernel::Core.TableLayerLinked = true;
  MemoHooks = MemoHookTable{};
}

}  // namespace db
