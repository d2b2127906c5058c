/*
 * Implements the value conversions of the field objects declared in PackedFields.h. The base
 * TAField routes every typed accessor through AsString and SetAsString, so a field kind only has
 * to supply those two. TMPhysicalField instead reads and writes its column's TValue directly and
 * converts by the column's declared type. Packed kinds go through the AddInfo helpers by tag.
 * Split, bit and memo kinds look up their named physical column on every access. All of them reach
 * the table through Table(), which throws until AttachTo has given the field a table.
 */
#include "store/PackedFields.h"

#include "store/AddInfo.h"
#include "store/CompressedText.h"
#include "text/Utf8.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace velmor {

// ---- base

TMTable& TAField::Table() const {
  // A field that was never attached raises EStoreError here rather than dereferencing a null
  // table.
  if (!table_) throw EStoreError("The field " + name_ + " belongs to no table", "Table");
  return *table_;
}

// Only spaces are trimmed at both ends, and the whole trimmed text must be consumed: " +42 " gives
// 42, while "", "   " and "42x" raise EConvertError, as does a number beyond the int64 range.
int64_t TAField::ParseInteger(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  const char* first = text.data() + b;
  // from_chars accepts a leading '-' on its own but not '+', so one '+' is stepped over here.
  if (b < e && text[b] == '+') ++first;
  int64_t v = 0;
  auto [ptr, ec] = std::from_chars(first, text.data() + e, v);
  if (b == e || ec != std::errc() || ptr != text.data() + e)
    throw EConvertError("'" + text + "' is not a valid integer value");
  return v;
}

int TAField::RequireColumn(const std::string& column) const {
  int c = Table().ColumnIndex(column);
  if (c < 0) throw EStoreError("Field '" + column + "' not found", Name());
  return c;
}

int64_t TAField::AsInteger() const { return ParseInteger(AsString()); }
void TAField::SetAsInteger(int64_t v) { SetAsString(std::to_string(v)); }
bool TAField::AsBoolean() const { return ParseBoolean(AsString()); }
void TAField::SetAsBoolean(bool v) { SetAsString(BooleanText(v)); }
// Goes through the integer parse, so a text "1.5" raises EConvertError; SetAsFloat truncates
// toward zero, so 2.9 is written as "2" and -2.9 as "-2".
double TAField::AsFloat() const { return static_cast<double>(AsInteger()); }
void TAField::SetAsFloat(double v) { SetAsInteger(static_cast<int64_t>(std::trunc(v))); }
TValue TAField::AsVariant() const { return TValue::Text(AsString()); }

// Null clears the field through an empty string; a Blob's bytes are written as text.
void TAField::SetAsVariant(const TValue& v) {
  switch (v.kind) {
    case TValue::TKind::Null: SetAsString(""); break;
    case TValue::TKind::Integer: SetAsInteger(v.i); break;
    case TValue::TKind::Real: SetAsFloat(v.r); break;
    case TValue::TKind::Text:
    case TValue::TKind::Blob: SetAsString(v.s); break;
  }
}

// ---- physical

std::string TMPhysicalField::AsString() const {
  const TValue& v = Table().Value(column_);
  switch (v.kind) {
    case TValue::TKind::Null: return {};
    case TValue::TKind::Integer: return std::to_string(v.i);
    case TValue::TKind::Real: {
      char buf[40];
      // %.17g prints enough digits for the double to read back unchanged.
      std::snprintf(buf, sizeof buf, "%.17g", v.r);
      return buf;
    }
    default: return v.s;
  }
}

// The branch depends on the column's declared type, not on the text. Empty text stores Null in
// Integer and Blob columns, raises in a Real column, and stores an empty string in a Text column.
void TMPhysicalField::SetAsString(const std::string& v) {
  switch (Table().Column(column_).type) {
    case TColumnType::Integer:
      Table().SetValue(column_, v.empty() ? TValue{} : TValue::Int(ParseInteger(v)));
      break;
    case TColumnType::Real: {
      char* end = nullptr;
      double d = std::strtod(v.c_str(), &end);
      // A nonzero *end means characters follow the number; strtod skips leading whitespace, so "
      // 1.5" is accepted.
      if (v.empty() || *end) throw EConvertError("'" + v + "' is not a valid floating point value");
      Table().SetValue(column_, TValue::Real(d));
      break;
    }
    case TColumnType::Text: Table().SetValue(column_, TValue::Text(v)); break;
    case TColumnType::Blob: Table().SetValue(column_, v.empty() ? TValue{} : TValue::Blob(v)); break;
  }
}

int64_t TMPhysicalField::AsInteger() const {
  const TValue& v = Table().Value(column_);
  // Text values are parsed, with empty text counting as 0; other kinds are converted by
  // TValue::AsInt.
  if (v.kind == TValue::TKind::Text) return v.s.empty() ? 0 : ParseInteger(v.s);
  return v.AsInt();
}

void TMPhysicalField::SetAsInteger(int64_t v) {
  switch (Table().Column(column_).type) {
    case TColumnType::Integer: Table().SetValue(column_, TValue::Int(v)); break;
    case TColumnType::Real: Table().SetValue(column_, TValue::Real(static_cast<double>(v))); break;
    default: SetAsString(std::to_string(v));
  }
}

bool TMPhysicalField::AsBoolean() const {
  // On an integer column any nonzero value is true; other columns use the base "T"/"t" text test.
  if (Table().Column(column_).type == TColumnType::Integer) return AsInteger() != 0;
  return TAField::AsBoolean();
}

void TMPhysicalField::SetAsBoolean(bool v) {
  if (Table().Column(column_).type == TColumnType::Integer) return SetAsInteger(v ? 1 : 0);
  TAField::SetAsBoolean(v);
}

// Reads the stored value by AsReal for any column type, unlike the base version, which parses an
// integer.
double TMPhysicalField::AsFloat() const { return Table().Value(column_).AsReal(); }

void TMPhysicalField::SetAsFloat(double v) {
  // Only a Real column keeps the fraction; other columns go through the base, which truncates and
  // then SetAsInteger.
  if (Table().Column(column_).type == TColumnType::Real) return Table().SetValue(column_, TValue::Real(v));
  TAField::SetAsFloat(v);
}

TValue TMPhysicalField::AsVariant() const { return Table().Value(column_); }
void TMPhysicalField::SetAsVariant(const TValue& v) { Table().SetValue(column_, v); }
bool TMPhysicalField::IsNull() const { return Table().Value(column_).IsNull(); }

// ---- packed

std::string TAStringField::AsString() const { return ReadPackedString(Table(), tag_); }
void TAStringField::SetAsString(const std::string& v) { WritePackedString(Table(), tag_, v); }

int64_t TAIntegerField::AsInteger() const { return ReadPackedInteger(Table(), tag_); }

void TAIntegerField::SetAsInteger(int64_t v) {
  // The range is checked before narrowing, so 2^31 raises instead of wrapping to a negative
  // number.
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    throw EConvertError(std::to_string(v) + " is out of range for the field " + Name());
  WritePackedInteger(Table(), tag_, static_cast<int32_t>(v));
}

// Any nonzero stored integer reads as true.
bool TABooleanField::AsBoolean() const { return ReadPackedInteger(Table(), tag_) != 0; }
void TABooleanField::SetAsBoolean(bool v) { WritePackedInteger(Table(), tag_, v ? 1 : 0); }

std::string TABlobField::AsString() const {
  std::string out;
  ReadPackedStream(Table(), tag_, out);
  return out;
}
void TABlobField::SetAsString(const std::string& v) { WritePackedStream(Table(), tag_, v); }

std::string TACompStringField::AsString() const {
  std::string data;
  ReadPackedStream(Table(), tag_, data);
  return DecodeCompressedText(data);
}

void TACompStringField::SetAsString(const std::string& v) {
  WritePackedStream(Table(), tag_, EncodeCompressedText(v, kThreshold));
}

// ---- split text

namespace {
constexpr char kCutBlank = '\x01';
}

// A short column holding fewer than size_ characters was never cut, so the tag is not read.
// Otherwise a trailing cut marker turns back into a blank and the tagged tail is appended.
std::string TASplitStringField::AsString() const {
  std::string s = Table().Value(RequireColumn(shortField_)).Bytes();
  if (Utf8Length(s) < size_) return s;
  if (!s.empty() && s.back() == kCutBlank) s.back() = ' ';
  return s + ReadPackedString(Table(), tag_);
}

void TASplitStringField::SetAsString(const std::string& v) {
  int column = RequireColumn(shortField_);
  // Texts up to size_ characters go entirely into the short column. The tag is emptied so the tail
  // of an earlier, longer text is not appended on read.
  if (Utf8Length(v) <= size_) {
    Table().SetValue(column, TValue::Text(v));
    WritePackedString(Table(), tag_, "");
    return;
  }
  // cut is the byte offset after size_ UTF-8 characters, so no character is split: with size 1,
  // "ab c" stores "a" and the tail "b c".
  size_t cut = Utf8PrefixBytes(v, size_);
  std::string head = v.substr(0, cut);
  if (head.back() == ' ') head.back() = kCutBlank;
  Table().SetValue(column, TValue::Text(head));
  WritePackedString(Table(), tag_, std::string_view(v).substr(cut));
}

// ---- bits

bool TABitField::AsBoolean() const {
  // Tests the single bit in the column's integer value; the other bits are ignored.
  return (Table().Value(RequireColumn(field_)).AsInt() & (int64_t{1} << bit_)) != 0;
}

void TABitField::SetAsBoolean(bool v) {
  // Read-modify-write of the one bit leaves every other bit of the column as it was.
  int column = RequireColumn(field_);
  int64_t value = Table().Value(column).AsInt();
  int64_t bit = int64_t{1} << bit_;
  Table().SetValue(column, TValue::Int(v ? (value | bit) : (value & ~bit)));
}

int64_t TABitRangeField::AsInteger() const {
  // With shift 4 and width 2 the mask is 48; a stored 53 (0b110101) gives (53 & 48) >> 4 = 3.
  return (Table().Value(RequireColumn(field_)).AsInt() & Mask()) >> shift_;
}

void TABitRangeField::SetAsInteger(int64_t v) {
  int column = RequireColumn(field_);
  int64_t value = Table().Value(column).AsInt();
  // The new value is masked, so its high bits are dropped: width 2 and v = 5 store 1. The two
  // parts share no bits, so + acts as OR. With a stored 53, shift 4 and v = 1, the result is 16 +
  // 5 = 21.
  Table().SetValue(column, TValue::Int(((v << shift_) & Mask()) + (value & ~Mask())));
}

// ---- compressed memo

std::string TAHugeStringField::AsString() const {
  // A read limit of 0 is passed on unchanged, and per the class comment only a positive limit caps
  // the characters returned.
  return DecodeCompressedText(Table().Value(RequireColumn(memoField_)).Bytes(), readLimit_);
}

void TAHugeStringField::SetAsString(const std::string& v) {
  int column = RequireColumn(memoField_);
  // The table's blob block size is the threshold below which the text stays raw; an empty encoding
  // is stored as Null.
  std::string encoded = EncodeCompressedText(v, static_cast<size_t>(Table().BlobBlockSize()));
  Table().SetValue(column, encoded.empty() ? TValue{} : TValue::Blob(std::move(encoded)));
}

}  // namespace velmor
