// Typed records of the work areas: the two conversions between the record
// buffer and the caller's typed record, blanking, field access, Peek, Poke.
//
// Rules:
//  - Every field access is bounded by the field's own length and the
//    member's own size (the file layer has checked that the fields fit the
//    record).
//  - The places of the members (MemberPlace) are worked out at the first
//    conversion of an open table and kept with its area; the fields of an
//    area do not change while it is open.
//  - RecordToBuffer keeps a snapshot of the typed record it produced.
//    BufferToRecord converts only the members that differ from it; the
//    others keep the bytes that are stored, so a date of another century or
//    a number wider than a 6-byte real survives a Replace of another field.
//    ClearRecord (and any failed write) drops the snapshot.
//  - With it are kept the texts of the number and date fields it was made
//    from; each such member of the snapshot is what its kept text reads
//    as. A number or date whose text is the same at the next conversion is
//    taken from the snapshot (a date only in the same date form), and a
//    number BufferToRecord writes goes into the snapshot with its text.
//  - Before the write of an Append or a Replace (BufferToRecordAhead), while
//    the snapshot is valid in the current date form, each member of the
//    snapshot is made, as its field is stored, what RecordToBuffer will
//    make of the stored text; once the write has succeeded the typed
//    record is a copy of the snapshot. Refused before the write, the
//    snapshot so made stays: it is the conversion of the record the buffer
//    holds.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "db/table.h"
#include "db/table_internal.h"
#include "kernel/kernel.h"

namespace db {

namespace {

// The eight texts that store a blank date.
constexpr std::string_view kBlankDates[] = {"        ", "          ", "  /  /  ", "  /  /    ",
                                            "  -  -  ", "  -  -    ", "  .  .  ", "  .  .    "};

char DateSeparator(uint8_t style) {
  switch (style) {
    case 0:
    case 2:
      return '/';
    case 3:
      return '-';
    default:
      return '.';
  }
}

// The blank date of the current date style into out (room for 10); its
// length.
size_t PutBlankDateMask(char* out) {
  const size_t n = kernel::Core.Century ? 10 : 8;
  std::memset(out, ' ', n);
  uint8_t st = kernel::Core.DateStyle;
  out[2] = out[5] = st == 1 || st >= 4 ? '.' : st == 3 ? '-' : '/';
  return n;
}

std::string BlankDateMask() {
  char m[10];
  return std::string(m, PutBlankDateMask(m));
}

// A stored date that means no date: eight blanks, or eight zeros as some
// tools write an empty date.
bool EmptyStoredDate(const char* s) {
  return std::memcmp(s, "        ", 8) == 0 || std::memcmp(s, "00000000", 8) == 0;
}

// YYYYMMDD as display text in the current date style.
std::string DateToDisplay(const std::string& stored) {
  std::string s = stored;
  s.resize(8, ' ');
  if (EmptyStoredDate(s.data())) return BlankDateMask();
  std::string year = kernel::Core.Century ? s.substr(0, 4) : s.substr(2, 2);
  std::string mm = s.substr(4, 2), dd = s.substr(6, 2);
  uint8_t st = kernel::Core.DateStyle;
  char sep = DateSeparator(st);
  if (st == 0) return mm + sep + dd + sep + year;
  if (st == 1) return year + sep + mm + sep + dd;
  return dd + sep + mm + sep + year;
}

// Pascal's Copy: 1-based, clipped to the text.
std::string_view Copy(std::string_view s, size_t from, size_t n) {
  if (from < 1 || from > s.size()) return {};
  return s.substr(from - 1, n);
}

// Display text in the current date style to the eight stored characters.
void DisplayToDate(std::string_view text, char out[8]) {
  std::memset(out, ' ', 8);
  for (std::string_view m : kBlankDates)
    if (text == m) return;
  if (text.empty()) return;
  // A text of 10 characters has a four-digit year, whatever the switch.
  size_t yw = kernel::Core.Century || text.size() == 10 ? 4 : 2;
  std::string_view y, m, d;
  switch (kernel::Core.DateStyle) {
    case 0:
      y = Copy(text, 7, yw), m = Copy(text, 1, 2), d = Copy(text, 4, 2);
      break;
    case 1:
      y = Copy(text, 1, yw), m = Copy(text, yw + 2, 2), d = Copy(text, yw + 5, 2);
      break;
    default:
      y = Copy(text, 7, yw), m = Copy(text, 4, 2), d = Copy(text, 1, 2);
      break;
  }
  // Year, month and day joined (at most 8 characters); a joined text of
  // six has a two-digit year and takes today's century.
  char joined[8];
  size_t n = 0;
  for (std::string_view part : {y, m, d}) {
    std::memcpy(joined + n, part.data(), part.size());
    n += part.size();
  }
  size_t at = 0;
  if (n == 6) {
    const std::string century = kernel::CenturyDigits();
    const size_t c = std::min<size_t>(century.size(), 8);
    std::memcpy(out, century.data(), c);
    at = c;
  }
  std::memcpy(out + at, joined, std::min(n, 8 - at));
}

std::string DisplayToDate(const std::string& text) {
  char out[8];
  DisplayToDate(text, out);
  return std::string(out, 8);
}

// How a field's member is converted (MemberPlace::Kind).
enum MemberKind : uint8_t {
  kTextMember,   // C
  kDate8Member,  // D of the usual 8 characters
  kDateMember,   // D of another length
  kBoolMember,   // L
  kRealMember,   // N or F with decimals
  kIntMember,    // N or F without decimals (and any other type)
  kMemoMember,   // M
};

uint8_t KindOf(const FieldDef& f) {
  switch (f.FieldType) {
    case 'C':
      return kTextMember;
    case 'D':
      return f.Length == 8 ? kDate8Member : kDateMember;
    case 'L':
      return kBoolMember;
    case 'M':
      return kMemoMember;
    default:
      return (f.FieldType == 'N' || f.FieldType == 'F') && f.Decimals > 0 ? kRealMember
                                                                          : kIntMember;
  }
}

// The text some tools store for an empty date.
const uint8_t kZeroDate[8] = {'0', '0', '0', '0', '0', '0', '0', '0'};

// The members' places of the area's fields, worked out at its first
// conversion.
const MemberPlace* Places(WorkArea& a) {
  if (a.Members.size() != a.Fields.size()) {
    a.Members.resize(a.Fields.size());
    uint16_t off = 1;
    for (size_t i = 0; i < a.Fields.size(); ++i) {
      MemberPlace& p = a.Members[i];
      p.Offset = off;
      p.Size = MemberSize(a.Fields[i]);
      p.Kind = KindOf(a.Fields[i]);
      off = uint16_t(off + p.Size);
    }
  }
  return a.Members.data();
}

// The end of the last member: the size the fields give the typed record.
size_t MembersEnd(const WorkArea& a) {
  return a.Members.empty() ? 1 : size_t(a.Members.back().Offset) + a.Members.back().Size;
}

uint64_t Load8(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

uint32_t Load4(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// n bytes at a and b equal. Up to 32 of them are compared in words of a
// fixed size that may overlap; more, in words of 8 (the last word may
// overlap the one before it).
[[gnu::always_inline]] inline bool SameBytes(const uint8_t* a, const uint8_t* b, size_t n) {
  auto differ8 = [&](size_t at) { return Load8(a + at) ^ Load8(b + at); };
  if (n >= 16 && n <= 32) return (differ8(0) | differ8(8) | differ8(n - 16) | differ8(n - 8)) == 0;
  if (n >= 8 && n < 16) return (differ8(0) | differ8(n - 8)) == 0;
  if (n >= 4 && n < 8) return ((Load4(a) ^ Load4(b)) | (Load4(a + n - 4) ^ Load4(b + n - 4))) == 0;
  if (n < 4) {
    for (size_t i = 0; i < n; ++i)
      if (a[i] != b[i]) return false;
    return true;
  }
  for (size_t i = 0; i + 8 < n; i += 8)
    if (Load8(a + i) != Load8(b + i)) return false;
  return Load8(a + n - 8) == Load8(b + n - 8);
}

// Does the member hold the same value in both images (a and b at the
// member)? The same string member: equal texts as GetString reads them.
[[gnu::always_inline]] inline bool SameString(const uint8_t* a, const uint8_t* b, uint8_t maxLen) {
  size_t n = std::min(a[0], maxLen);
  return n == std::min(b[0], maxLen) && SameBytes(a + 1, b + 1, n);
}

// The 6-byte real member at out from a field text (0 when it is not a
// number or too large).
void RealMember(uint8_t* out, std::string_view text) {
  double v = 0;
  if (!ParseReal(text, &v) || !DoubleToReal48(v, out)) DoubleToReal48(0, out);
}

// The 32-bit member at out from a field text (0 when it is not a number).
void IntMember(uint8_t* out, std::string_view text) {
  int32_t v = 0;
  if (!ParseInt32(text, &v)) v = 0;
  PutInt32(out, 0, v);
}

// The date member at out of an 8-character field: what PutString of
// DateToDisplay gives, without the texts.
void DateMember(uint8_t* out, const char* s) {
  char* text = reinterpret_cast<char*>(out + 1);
  size_t n;
  if (EmptyStoredDate(s)) {
    n = PutBlankDateMask(text);
  } else {
    const bool century = kernel::Core.Century;
    const char* year = century ? s : s + 2;
    const size_t yw = century ? 4 : 2;
    const uint8_t st = kernel::Core.DateStyle;
    const char sep = DateSeparator(st);
    auto put = [&](const char* p, size_t k) {
      std::memcpy(text + n, p, k);
      n += k;
    };
    n = 0;
    if (st == 0) {
      put(s + 4, 2), put(&sep, 1), put(s + 6, 2), put(&sep, 1), put(year, yw);
    } else if (st == 1) {
      put(year, yw), put(&sep, 1), put(s + 4, 2), put(&sep, 1), put(s + 6, 2);
    } else {
      put(s + 6, 2), put(&sep, 1), put(s + 4, 2), put(&sep, 1), put(year, yw);
    }
  }
  out[0] = uint8_t(n);
  std::memset(text + n, 0, 10 - n);
}

// n bytes of text into the field text at out of length len, cut to it or
// padded with blanks.
void StoreBytes(uint8_t* out, uint8_t len, const void* text, size_t n) {
  static const char kBlanks[] = "                                ";  // 32
  n = std::min<size_t>(n, len);
  if (len <= 32)
    CopyShort(out, reinterpret_cast<const uint8_t*>(kBlanks), len);
  else
    std::memset(out + n, ' ', len - n);
  CopyShort(out, static_cast<const uint8_t*>(text), n);
}

}  // namespace

uint16_t TypedRecordSize(const std::vector<FieldDef>& fields) {
  uint32_t size = 1;
  for (const FieldDef& f : fields) size += MemberSize(f);
  return uint16_t(size);
}

uint16_t TypedRecordSize(const WorkArea& area) { return TypedRecordSize(area.Fields); }

namespace {

// The date style and the Century switch the dates are shown in.
uint16_t DateForm() {
  return uint16_t(kernel::Core.DateStyle | (kernel::Core.Century ? 0x100 : 0));
}

// The typed member of field f at place p of tr from its stored text. A
// number whose text is the same as at the last conversion (again) is taken
// from that conversion's typed image (the reading of numbers depends on
// nothing but the text), and so is a date while the date form is the
// snapshot's (sameDates). Inlined: it is the inner step of every move.
[[gnu::always_inline]] inline void ConvertMember(WorkArea& a, const FieldDef& f,
                                                 const MemberPlace& p, bool again, bool sameDates,
                                                 uint8_t* tr) {
  const uint8_t* text = a.RecordBuffer.data() + f.Offset;
  uint8_t* out = tr + p.Offset;
  switch (p.Kind) {
    case kTextMember:
      out[0] = f.Length;
      CopyShort(out + 1, text, f.Length);
      return;
    case kDate8Member:
      if (again) {
        uint8_t* last = a.RecordSnapshot.data() + f.Offset;
        if (sameDates && Load8(last) == Load8(text)) {
          const uint8_t* member = a.TypedSnapshot.data() + p.Offset;
          if (out != member) std::memcpy(out, member, DateMemberSize(8));
          return;
        }
        std::memcpy(last, text, 8);
      }
      DateMember(out, reinterpret_cast<const char*>(text));
      return;
    case kDateMember:
      PutString(out, 0, DateToDisplay(std::string(reinterpret_cast<const char*>(text), f.Length)),
                uint8_t(f.Length + 2));
      return;
    case kBoolMember: {
      char c = f.Length > 0 ? char(text[0]) : ' ';
      out[0] = c == 'T' || c == 't' || c == 'Y' || c == 'y';
      return;
    }
    default:
      break;
  }
  if (again) {
    uint8_t* last = a.RecordSnapshot.data() + f.Offset;
    if (SameBytes(last, text, f.Length)) {
      const uint8_t* member = a.TypedSnapshot.data() + p.Offset;
      if (p.Kind == kRealMember)
        std::memcpy(out, member, kRealMemberSize);
      else
        std::memcpy(out, member, kIntMemberSize);
      return;
    }
    CopyShort(last, text, f.Length);
  }
  std::string_view t(reinterpret_cast<const char*>(text), f.Length);
  if (p.Kind == kRealMember)
    RealMember(out, t);
  else
    IntMember(out, t);
}

// dst takes the n bytes at src, without reallocating when it has that size.
void CopyInto(std::vector<uint8_t>& dst, const uint8_t* src, size_t n) {
  if (dst.size() != n) dst.resize(n);
  if (n > 0) std::memcpy(dst.data(), src, n);
}

}  // namespace

void RecordToBuffer(WorkArea& a) {
  uint8_t* tr = a.TypedRec;
  if (!tr) return;
  const MemberPlace* places = Places(a);
  const uint8_t* buf = a.RecordBuffer.data();
  const bool again = a.SnapValid && a.TypedSnapshot.size() == a.TypedSize &&
                     a.RecordSnapshot.size() == a.RecordBuffer.size();
  const uint16_t dates = DateForm();
  const bool sameDates = again && a.SnapDateForm == dates;
  tr[0] = buf[0] == '*' ? 1 : 0;
  const size_t fields = a.Fields.size();
  for (size_t i = 0; i < fields; ++i)
    ConvertMember(a, a.Fields[i], places[i], again, sameDates, tr);
  CopyInto(a.TypedSnapshot, tr, a.TypedSize);
  // Again, the texts that differed have been taken in by the members.
  if (!again) CopyInto(a.RecordSnapshot, buf, a.RecordBuffer.size());
  a.SnapDateForm = dates;
  a.SnapValid = a.TypedSize == MembersEnd(a);
}

void RecordToBufferFields(WorkArea& a, const std::vector<uint8_t>& fields) {
  uint8_t* tr = a.TypedRec;
  if (!tr) return;
  const MemberPlace* places = Places(a);
  a.SnapValid = false;  // the other members are not this record's
  tr[0] = a.RecordBuffer[0] == '*' ? 1 : 0;
  for (uint8_t n : fields)
    if (n >= 1 && n <= a.Fields.size())
      ConvertMember(a, a.Fields[n - 1], places[n - 1], false, false, tr);
}

namespace {

// One field as StoreMembers sees it: its text in the record buffer and the
// snapshot's, its member in the typed record and the snapshot's. Kept in
// locals, which the byte stores of a conversion cannot change.
struct FieldAt {
  uint8_t* text;          // in the record buffer
  uint8_t* last;          // the snapshot's text
  const uint8_t* member;  // in the typed record
  uint8_t* was;           // the snapshot's member
  uint8_t length, decimals, kind;
};

// The snapshot's member of a number field from the field's text, as
// RecordToBuffer converts it again: kept when the snapshot's text is the
// same, else read (and the text kept).
[[gnu::always_inline]] inline void NumberAgain(const FieldAt& x) {
  if (SameBytes(x.last, x.text, x.length)) return;
  CopyShort(x.last, x.text, x.length);
  std::string_view t(reinterpret_cast<const char*>(x.text), x.length);
  if (x.kind == kRealMember)
    RealMember(x.was, t);
  else
    IntMember(x.was, t);
}

// The snapshot's member of a date, a logical or a text field from the
// field's text, as RecordToBuffer converts it again in the snapshot's date
// form.
[[gnu::always_inline]] inline void OtherAgain(const FieldAt& x) {
  switch (x.kind) {
    case kTextMember:
      x.was[0] = x.length;
      CopyShort(x.was + 1, x.text, x.length);
      return;
    case kDate8Member:
      if (Load8(x.last) == Load8(x.text)) return;
      std::memcpy(x.last, x.text, 8);
      DateMember(x.was, reinterpret_cast<const char*>(x.text));
      return;
    case kDateMember:
      PutString(x.was, 0,
                DateToDisplay(std::string(reinterpret_cast<const char*>(x.text), x.length)),
                uint8_t(x.length + 2));
      return;
    default: {  // a logical
      const char c = x.length > 0 ? char(x.text[0]) : ' ';
      x.was[0] = c == 'T' || c == 't' || c == 'Y' || c == 'y';
      return;
    }
  }
}

// BufferToRecord. Ahead, each member of the snapshot then becomes what
// RecordToBuffer would make of the field's new text (the conversion after
// the write), and the snapshot's texts of the number and date fields those
// it read; only while RecordToBuffer would convert again in the same date
// form, so that the snapshot's members and texts hold what it would take
// from them.
template <bool Ahead>
void StoreMembers(WorkArea& a) {
  const uint8_t* tr = a.TypedRec;
  const MemberPlace* places = Places(a);
  uint8_t* buf = a.RecordBuffer.data();
  buf[0] = tr[0] ? '*' : ' ';
  const bool snap = a.SnapValid && a.TypedSnapshot.size() == a.TypedSize;
  uint8_t* shot = a.TypedSnapshot.data();
  uint8_t* texts = a.RecordSnapshot.data();
  if (Ahead) shot[0] = tr[0] ? 1 : 0;
  // A number written is also read back into the snapshot (its text and the
  // member the text reads as), so that the conversion after the write finds
  // it there; the snapshot stays the conversion of the texts it holds.
  const bool seed = snap && a.RecordSnapshot.size() == a.RecordBuffer.size();
  // Its text is copied once every field is stored: read back at once, it
  // would wait for its own stores to reach the cache.
  struct TextCopy {
    uint8_t* to;
    const uint8_t* from;
    uint8_t length;
  };
  TextCopy copies[kMaxFields];
  size_t copyCount = 0;
  auto readBack = [&copies, &copyCount](const FieldAt& x, const auto& member) {
    std::memcpy(x.was, member, sizeof member);
    if (copyCount < kMaxFields)
      copies[copyCount++] = {x.last, x.text, x.length};
    else
      CopyShort(x.last, x.text, x.length);
  };
  const FieldDef* defs = a.Fields.data();
  const size_t fields = a.Fields.size();
  for (size_t i = 0; i < fields; ++i) {
    const FieldDef& f = defs[i];
    const MemberPlace p = places[i];
    const FieldAt x{buf + f.Offset, texts + f.Offset, tr + p.Offset, shot + p.Offset,
                    f.Length,       f.Decimals,       p.Kind};
    const uint8_t* m = x.member;
    uint8_t* out = x.text;
    switch (x.kind) {
      case kTextMember:
        if (!snap || !SameString(m, x.was, x.length)) {
          StoreBytes(out, x.length, m + 1, std::min(m[0], x.length));
          // Ahead, the snapshot's member is made as the text was, not read
          // back from it.
          if (Ahead) {
            x.was[0] = x.length;
            StoreBytes(x.was + 1, x.length, m + 1, std::min(m[0], x.length));
          }
        } else if (Ahead) {
          OtherAgain(x);
        }
        break;
      case kDate8Member:
      case kDateMember: {
        const uint8_t maxLen = uint8_t(x.length + 2);
        // An empty date stored as eight zeros is written as blanks, the form
        // this layer stores.
        const bool zeroDate = x.kind == kDate8Member && Load8(out) == Load8(kZeroDate);
        if (zeroDate || !snap || !SameString(m, x.was, maxLen)) {
          char date[8];
          DisplayToDate(
              std::string_view(reinterpret_cast<const char*>(m + 1), std::min(m[0], maxLen)), date);
          StoreBytes(out, x.length, date, 8);
        }
        if (Ahead) OtherAgain(x);
        break;
      }
      case kBoolMember:
        if (!snap || (m[0] != 0) != (x.was[0] != 0)) StoreBytes(out, x.length, m[0] ? "T" : "F", 1);
        if (Ahead) OtherAgain(x);
        break;
      case kRealMember: {
        if (snap && std::memcmp(m, x.was, kRealMemberSize) == 0) {
          if (Ahead) NumberAgain(x);
          break;
        }
        uint8_t back[kRealMemberSize];
        if (FormatRealAndRead(reinterpret_cast<char*>(out), GetReal(m, 0), x.length, x.decimals,
                              back) &&
            seed) {
          readBack(x, back);
          break;  // the snapshot's text and member are the new ones
        }
        if (Ahead) NumberAgain(x);
        break;
      }
      default: {  // a whole number; a memo's block number, blanks for none
        if (snap && std::memcmp(m, x.was, kIntMemberSize) == 0) {
          if (Ahead) NumberAgain(x);
          break;
        }
        const int32_t v = GetInt32(m, 0);
        bool digits;
        if (x.kind == kMemoMember && v == 0) {
          std::memset(out, ' ', x.length);
          digits = false;
        } else {
          digits = FormatIntTo(reinterpret_cast<char*>(out), v, x.length);
        }
        if (seed) {
          uint8_t back[kIntMemberSize];
          PutInt32(back, 0, digits ? v : 0);
          readBack(x, back);
        } else if (Ahead) {
          NumberAgain(x);
        }
        break;
      }
    }
  }
  for (size_t k = 0; k < copyCount; ++k) CopyShort(copies[k].to, copies[k].from, copies[k].length);
}

}  // namespace

void BufferToRecord(WorkArea& a) {
  if (a.TypedRec) StoreMembers<false>(a);
}

bool BufferToRecordAhead(WorkArea& a) {
  if (!a.TypedRec) return false;
  const bool ahead = a.SnapValid && a.TypedSnapshot.size() == a.TypedSize &&
                     a.RecordSnapshot.size() == a.RecordBuffer.size() &&
                     a.SnapDateForm == DateForm();
  if (ahead)
    StoreMembers<true>(a);
  else
    StoreMembers<false>(a);
  return ahead;
}

void RecordToBufferAfterWrite(WorkArea& a, bool ahead) {
  if (!ahead || a.SnapDateForm != DateForm()) return RecordToBuffer(a);
  std::memcpy(a.TypedRec, a.TypedSnapshot.data(), a.TypedSize);
  a.SnapValid = a.TypedSize == MembersEnd(a);
}

void ClearRecord(WorkArea& a) {
  uint8_t* tr = a.TypedRec;
  a.SnapValid = false;
  if (!tr) return;
  const MemberPlace* places = Places(a);
  tr[0] = 0;
  for (size_t i = 0; i < a.Fields.size(); ++i) {
    const FieldDef& f = a.Fields[i];
    uint8_t* out = tr + places[i].Offset;
    switch (places[i].Kind) {
      case kTextMember:
        out[0] = f.Length;
        std::memset(out + 1, ' ', f.Length);
        break;
      case kDate8Member:
      case kDateMember: {
        char m[10];
        PutString(out, 0, std::string_view(m, PutBlankDateMask(m)), uint8_t(f.Length + 2));
        break;
      }
      default:
        std::memset(out, 0, places[i].Size);
        break;
    }
  }
}

void RecordToBuffer() {
  if (WorkArea* a = CurrentWorkArea()) RecordToBuffer(*a);
}
void BufferToRecord() {
  if (WorkArea* a = CurrentWorkArea()) BufferToRecord(*a);
}
void ClearRecord() {
  if (NoDatabaseInUse("ClearRecord")) return;
  ClearRecord(*CurrentWorkArea());
}

bool ReadAndConvert(WorkArea& a, int32_t n) {
  GetDbfRecord(a, n);
  if (kernel::Core.ErrorCode != 0) return false;
  RecordToBuffer(a);
  return true;
}

// ---- field access ----------------------------------------------------------

namespace {

const FieldDef* FieldOf(uint8_t n, const char* proc) {
  if (NoDatabaseInUse(proc)) return nullptr;
  WorkArea* a = CurrentWorkArea();
  if (n < 1 || n > a->NumFields) {
    std::string name = proc;
    name = name.substr(0, name.size() - 2);  // "FieldType()" -> "FieldType"
    kernel::SignalError(220, "Invalid field number. [" + name + "(" + std::to_string(n) + ")]");
    return nullptr;
  }
  return &a->Fields[n - 1];
}

}  // namespace

char FieldType(uint8_t n) {
  const FieldDef* f = FieldOf(n, "FieldType()");
  return f ? f->FieldType : ' ';
}

uint8_t FieldDec(uint8_t n) {
  const FieldDef* f = FieldOf(n, "FieldDec()");
  return f ? f->Decimals : 0;
}

std::string Field(uint8_t n) {
  const FieldDef* f = FieldOf(n, "Field()");
  return f ? f->Name : std::string();
}

uint8_t FieldCount() {
  if (NoDatabaseInUse("FieldCount()")) return 0;
  return CurrentWorkArea()->NumFields;
}

void* FieldAddress(uint8_t n) {
  if (NoDatabaseInUse("FieldAddress()")) return nullptr;
  WorkArea* a = CurrentWorkArea();
  if (n > a->NumFields) {
    kernel::SignalError(220, "Invalid field number. [FieldAddress(" + std::to_string(n) + ")]");
    return nullptr;
  }
  const size_t off = n > 0 ? Places(*a)[n - 1].Offset : 0;
  return a->TypedRec ? a->TypedRec + off : nullptr;
}

bool Deleted() {
  if (NoDatabaseInUse("Deleted")) return false;
  WorkArea* a = CurrentWorkArea();
  return a->TypedRec && a->TypedRec[0] != 0;
}

std::string Peek(uint8_t n, int32_t r) {
  if (NoDatabaseInUse("Peek")) return "";
  WorkArea* a = CurrentWorkArea();
  if (r < 1 || r > a->RecordCount || n > a->NumFields) return "";
  BusyTick();
  uint64_t pos = uint64_t(a->HeaderLength) + uint64_t(r - 1) * a->RecordLength;
  size_t len = 1;
  if (n > 0) {
    pos += a->Fields[n - 1].Offset;
    len = a->Fields[n - 1].Length;
  }
  std::string s(len, ' ');
  size_t got = 0;
  int rc = AreaRead(*a, pos, s.data(), len, &got);
  if (rc == 0 && got < len) rc = 100;
  kernel::Core.ErrorCode = uint16_t(rc);
  if (rc != 0) return "";
  return s;
}

void Poke(const std::string& s, uint8_t n, int32_t r) {
  if (NoDatabaseInUse("Poke")) return;
  WorkArea* a = CurrentWorkArea();
  if (r < 1 || r > a->RecordCount || n > a->NumFields) return;
  BusyTick();
  uint64_t pos = uint64_t(a->HeaderLength) + uint64_t(r - 1) * a->RecordLength;
  size_t len = s.empty() ? 0 : 1;
  if (n > 0) {
    pos += a->Fields[n - 1].Offset;
    len = std::min<size_t>(s.size(), a->Fields[n - 1].Length);
  }
  int rc = 0;
  if (len > 0) {
    rc = AreaWrite(*a, pos, s.data(), len);
  }
  kernel::Core.ErrorCode = uint16_t(rc);
}

void PokeAll(const std::vector<FieldText>& changes) {
  if (NoDatabaseInUse("Poke")) return;
  WorkArea* a = CurrentWorkArea();
  kernel::Core.ErrorCode = 0;
  constexpr uint64_t kStretch = 128 * 1024;
  struct Place {
    uint64_t pos;
    size_t len;
    const std::string* text;
  };
  auto place = [a](const FieldText& c) -> Place {
    if (c.record < 1 || c.record > a->RecordCount || c.field < 1 || c.field > a->NumFields)
      return {0, 0, nullptr};
    const FieldDef& f = a->Fields[c.field - 1];
    return {uint64_t(a->HeaderLength) + uint64_t(c.record - 1) * a->RecordLength + f.Offset,
            std::min<size_t>(c.text.size(), f.Length), &c.text};
  };
  std::vector<uint8_t> stretch;
  for (size_t i = 0; i < changes.size();) {
    const Place first = place(changes[i]);
    if (first.len == 0) {
      ++i;
      continue;
    }
    // The changes that end within a stretch from the first one's place.
    std::vector<Place> in{first};
    uint64_t end = first.pos + first.len;
    size_t j = i + 1;
    for (; j < changes.size(); ++j) {
      const Place p = place(changes[j]);
      if (p.len == 0) continue;
      if (p.pos < end || p.pos + p.len - first.pos > kStretch) break;
      in.push_back(p);
      end = p.pos + p.len;
    }
    BusyTick();
    stretch.resize(size_t(end - first.pos));
    size_t got = 0;
    int rc = AreaRead(*a, first.pos, stretch.data(), stretch.size(), &got);
    if (rc == 0 && got < stretch.size()) rc = 100;
    if (rc == 0) {
      for (const Place& p : in)
        std::memcpy(stretch.data() + (p.pos - first.pos), p.text->data(), p.len);
      rc = AreaWrite(*a, first.pos, stretch.data(), stretch.size());
    }
    if (rc != 0) {
      kernel::Core.ErrorCode = uint16_t(rc);
      return;
    }
    i = j;
  }
}

std::string DateDisplayText(const std::string& stored) { return DateToDisplay(stored); }
std::string DateStoredText(const std::string& display) { return DisplayToDate(display); }

}  // namespace db
