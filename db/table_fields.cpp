// Typed records of the work areas: the two conversions between the record
// buffer and the caller's typed record, blanking, field access, Peek, Poke.
//
// Rules:
//  - Every field access is bounded by the field's own length and the
//    member's own size (the file layer has checked that the fields fit the
//    record).
//  - RecordToBuffer keeps a snapshot of the typed record it produced.
//    BufferToRecord converts only the members that differ from it; the
//    others keep the bytes that are stored, so a date of another century or
//    a number wider than a 6-byte real survives a Replace of another field.
//    ClearRecord (and any failed write) drops the snapshot.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "db/table.h"
#include "db/table_internal.h"
#include "kernel/kernel.h"

namespace db {

namespace {

// The eight texts that store a blank date.
const char* const kBlankDates[] = {"        ", "          ", "  /  /  ", "  /  /    ",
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

std::string BlankDateMask() {
  std::string m = kernel::Core.Century ? "  /  /    " : "  /  /  ";
  uint8_t st = kernel::Core.DateStyle;
  if (st == 1 || st >= 4) m[2] = m[5] = '.';
  if (st == 3) m[2] = m[5] = '-';
  return m;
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
std::string Copy(const std::string& s, size_t from, size_t n) {
  if (from < 1 || from > s.size()) return "";
  return s.substr(from - 1, n);
}

// Display text in the current date style to the eight stored characters.
std::string DisplayToDate(const std::string& text) {
  for (const char* m : kBlankDates)
    if (text == m) return "        ";
  if (text.empty()) return "        ";
  // A text of 10 characters has a four-digit year, whatever the switch.
  size_t yw = kernel::Core.Century || text.size() == 10 ? 4 : 2;
  std::string y, m, d;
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
  std::string joined = y + m + d;
  if (joined.size() == 6) joined = kernel::CenturyDigits() + joined;
  joined.resize(8, ' ');
  return joined.substr(0, 8);
}

bool IsNumberWithDecimals(const FieldDef& f) {
  return (f.FieldType == 'N' || f.FieldType == 'F') && f.Decimals > 0;
}

// Does the member of field f at off hold the same value in both images?
// The same string member: equal texts as GetString reads them.
bool SameString(const uint8_t* a, const uint8_t* b, size_t off, uint8_t maxLen) {
  size_t n = std::min(a[off], maxLen);
  return n == std::min(b[off], maxLen) && std::memcmp(a + off + 1, b + off + 1, n) == 0;
}

bool SameMember(const FieldDef& f, const uint8_t* a, const uint8_t* b, size_t off) {
  switch (f.FieldType) {
    case 'C':
      return SameString(a, b, off, f.Length);
    case 'D':
      return SameString(a, b, off, uint8_t(f.Length + 2));
    case 'L':
      return GetBool(a, off) == GetBool(b, off);
    default:
      return std::memcmp(a + off, b + off, MemberSize(f)) == 0;
  }
}

// The common shape of a number text, read without the general reader:
// blanks, an optional "-", 1 to 15 digits with an optional "." followed by
// at least one of them, blanks. The value, the digits as a whole number
// divided by the power of ten of the decimals, is the double nearest the
// decimal (both numbers are exact and the division rounds once), which is
// what ParseReal gives. False for any other text.
bool QuickNumber(std::string_view t, bool allowFraction, int64_t* whole, int* decimals,
                 bool* negative) {
  size_t i = 0, n = t.size();
  while (i < n && t[i] == ' ') ++i;
  while (n > i && t[n - 1] == ' ') --n;
  *negative = i < n && t[i] == '-';
  if (*negative) ++i;
  int64_t v = 0;
  int digits = 0, dec = -1;
  for (; i < n; ++i) {
    char c = t[i];
    if (c >= '0' && c <= '9') {
      v = v * 10 + (c - '0');
      if (++digits > 15) return false;
      if (dec >= 0) ++dec;
    } else if (c == '.' && allowFraction && dec < 0 && digits > 0) {
      dec = 0;
    } else {
      return false;
    }
  }
  if (digits == 0 || dec == 0) return false;
  *whole = v;
  *decimals = dec < 0 ? 0 : dec;
  return true;
}

constexpr double kPowersOfTen[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

void RealMember(uint8_t* tr, size_t off, std::string_view text) {
  int64_t whole;
  int dec;
  bool negative;
  double v = 0;
  if (QuickNumber(text, true, &whole, &dec, &negative)) {
    v = double(whole) / kPowersOfTen[dec];
    if (negative) v = -v;
  } else if (!ParseReal(text, &v)) {
    v = 0;
  }
  if (!PutReal(tr, off, v)) PutReal(tr, off, 0);
}

void IntMember(uint8_t* tr, size_t off, std::string_view text) {
  int64_t whole;
  int dec;
  bool negative;
  int32_t v = 0;
  if (QuickNumber(text, false, &whole, &dec, &negative) && whole <= INT32_MAX)
    v = int32_t(negative ? -whole : whole);
  else if (!ParseInt32(text, &v))
    v = 0;
  PutInt32(tr, off, v);
}

// The date member of an 8-character field: what PutString of DateToDisplay
// gives, without the texts.
void DateMember(uint8_t* tr, size_t off, const char* s) {
  uint8_t* out = tr + off + 1;
  size_t n;
  if (EmptyStoredDate(s)) {
    std::string m = BlankDateMask();
    n = m.size();
    std::memcpy(out, m.data(), n);
  } else {
    const bool century = kernel::Core.Century;
    const char* year = century ? s : s + 2;
    const size_t yw = century ? 4 : 2;
    const uint8_t st = kernel::Core.DateStyle;
    const char sep = DateSeparator(st);
    auto put = [&](const char* p, size_t k) {
      std::memcpy(out + n, p, k);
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
  tr[off] = uint8_t(n);
  std::memset(out + n, 0, 10 - n);
}

// n bytes of text into field f, cut to its length or padded with blanks.
void StoreBytes(WorkArea& a, const FieldDef& f, const void* text, size_t n) {
  n = std::min<size_t>(n, f.Length);
  uint8_t* out = a.RecordBuffer.data() + f.Offset;
  std::memcpy(out, text, n);
  std::memset(out + n, ' ', f.Length - n);
}

void StoreText(WorkArea& a, const FieldDef& f, const std::string& text) {
  StoreBytes(a, f, text.data(), text.size());
}

}  // namespace

uint16_t TypedRecordSize(const std::vector<FieldDef>& fields) {
  uint32_t size = 1;
  for (const FieldDef& f : fields) size += MemberSize(f);
  return uint16_t(size);
}

uint16_t TypedRecordSize(const WorkArea& area) { return TypedRecordSize(area.Fields); }

namespace {

// The typed member at off of field f from its stored text. A number whose
// text is the same as at the last conversion (again) is taken from that
// conversion's typed image (the reading of numbers depends on nothing but
// the text).
inline void ConvertMember(WorkArea& a, const FieldDef& f, size_t off, bool again) {
  uint8_t* tr = a.TypedRec;
  std::string_view text(reinterpret_cast<const char*>(a.RecordBuffer.data() + f.Offset), f.Length);
  switch (f.FieldType) {
    case 'C':
      tr[off] = f.Length;
      std::memcpy(tr + off + 1, text.data(), f.Length);
      break;
    case 'D':
      if (f.Length == 8)
        DateMember(tr, off, text.data());
      else
        PutString(tr, off, DateToDisplay(std::string(text)), uint8_t(f.Length + 2));
      break;
    case 'L': {
      char c = f.Length > 0 ? text[0] : ' ';
      PutBool(tr, off, c == 'T' || c == 't' || c == 'Y' || c == 'y');
      break;
    }
    default:
      if (again && std::memcmp(a.RecordSnapshot.data() + f.Offset, text.data(), f.Length) == 0)
        std::memcpy(tr + off, a.TypedSnapshot.data() + off, MemberSize(f));
      else if (IsNumberWithDecimals(f))
        RealMember(tr, off, text);
      else
        IntMember(tr, off, text);
      break;
  }
}

}  // namespace

void RecordToBuffer(WorkArea& a) {
  uint8_t* tr = a.TypedRec;
  if (!tr) return;
  const uint8_t* buf = a.RecordBuffer.data();
  const bool again = a.SnapValid && a.TypedSnapshot.size() == a.TypedSize &&
                     a.RecordSnapshot.size() == a.RecordBuffer.size();
  tr[0] = buf[0] == '*' ? 1 : 0;
  size_t off = 1;
  for (const FieldDef& f : a.Fields) {
    ConvertMember(a, f, off, again);
    off += MemberSize(f);
  }
  a.TypedSnapshot.assign(tr, tr + a.TypedSize);
  a.RecordSnapshot.assign(buf, buf + a.RecordBuffer.size());
  a.SnapValid = a.TypedSnapshot.size() == off;
}

void RecordToBufferFields(WorkArea& a, const std::vector<uint8_t>& fields) {
  uint8_t* tr = a.TypedRec;
  if (!tr) return;
  a.SnapValid = false;  // the other members are not this record's
  tr[0] = a.RecordBuffer[0] == '*' ? 1 : 0;
  size_t off = 1;
  uint8_t n = 0;
  for (const FieldDef& f : a.Fields) {
    ++n;
    if (std::find(fields.begin(), fields.end(), n) != fields.end()) ConvertMember(a, f, off, false);
    off += MemberSize(f);
  }
}

void BufferToRecord(WorkArea& a) {
  const uint8_t* tr = a.TypedRec;
  if (!tr) return;
  a.RecordBuffer[0] = tr[0] ? '*' : ' ';
  bool snap = a.SnapValid && a.TypedSnapshot.size() == a.TypedSize;
  size_t off = 1;
  for (const FieldDef& f : a.Fields) {
    // An empty date stored as eight zeros is written as blanks, the form
    // this layer stores.
    const bool zeroDate = f.FieldType == 'D' && f.Length == 8 &&
                          std::memcmp(a.RecordBuffer.data() + f.Offset, "00000000", 8) == 0;
    if (zeroDate || !(snap && SameMember(f, tr, a.TypedSnapshot.data(), off))) {
      switch (f.FieldType) {
        case 'C':
          StoreBytes(a, f, tr + off + 1, std::min(tr[off], f.Length));
          break;
        case 'D':
          StoreText(a, f, DisplayToDate(GetString(tr, off, uint8_t(f.Length + 2))));
          break;
        case 'L':
          StoreText(a, f, GetBool(tr, off) ? "T" : "F");
          break;
        case 'M':  // no memo: blanks, as dBASE III writes it
          StoreText(a, f,
                    GetInt32(tr, off) == 0 ? std::string(f.Length, ' ')
                                           : FormatInt(GetInt32(tr, off), f.Length));
          break;
        default:
          if (IsNumberWithDecimals(f))
            StoreText(a, f, FormatReal(GetReal(tr, off), f.Length, f.Decimals));
          else
            StoreText(a, f, FormatInt(GetInt32(tr, off), f.Length));
          break;
      }
    }
    off += MemberSize(f);
  }
}

void ClearRecord(WorkArea& a) {
  uint8_t* tr = a.TypedRec;
  a.SnapValid = false;
  if (!tr) return;
  tr[0] = 0;
  size_t off = 1;
  for (const FieldDef& f : a.Fields) {
    switch (f.FieldType) {
      case 'C':
        PutString(tr, off, std::string(f.Length, ' '), f.Length);
        break;
      case 'D':
        PutString(tr, off, BlankDateMask(), uint8_t(f.Length + 2));
        break;
      case 'L':
        PutBool(tr, off, false);
        break;
      default:
        std::memset(tr + off, 0, MemberSize(f));
        break;
    }
    off += MemberSize(f);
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
  size_t off = 0;
  if (n > 0) {
    off = 1;
    for (int i = 0; i < n - 1; ++i) off += MemberSize(a->Fields[i]);
  }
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
