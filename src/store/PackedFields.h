// Field objects of a table: the physical columns and the logical fields laid
// over them (packed AddInfo tags, bits and bit ranges of Flags, split texts,
// compressed memos). Every field reads and writes as string, integer,
// boolean, float and variant; writes need the table in Edit or Insert.
//
// Text forms: integers and bit ranges are decimal (a text that is not a
// number raises EConvertError); booleans and bits read "True" or "False" and
// take any text beginning with "T" or "t" as true.
#pragma once

#include "store/MTable.h"

#include <cstdint>
#include <string>

namespace velmor {

class TAField {
public:
  explicit TAField(std::string name) : name_(std::move(name)) {}
  virtual ~TAField() = default;
  TAField(const TAField&) = delete;
  TAField& operator=(const TAField&) = delete;

  const std::string& Name() const { return name_; }
  TMTable& Table() const;
  void AttachTo(TMTable* table) { table_ = table; }

  virtual std::string AsString() const = 0;
  virtual void SetAsString(const std::string& v) = 0;
  virtual int64_t AsInteger() const;  // decimal parse of AsString
  virtual void SetAsInteger(int64_t v);
  virtual bool AsBoolean() const;     // AsString begins with T or t
  virtual void SetAsBoolean(bool v);
  virtual double AsFloat() const;
  virtual void SetAsFloat(double v);
  virtual TValue AsVariant() const;   // Text of AsString unless the kind has a better one
  virtual void SetAsVariant(const TValue& v);
  virtual bool IsNull() const { return AsString().empty(); }

protected:
  static int64_t ParseInteger(const std::string& text);
  static bool ParseBoolean(const std::string& text) { return !text.empty() && (text[0] == 'T' || text[0] == 't'); }
  static std::string BooleanText(bool v) { return v ? "True" : "False"; }
  // The table's column of that name; EStoreError when there is none.
  int RequireColumn(const std::string& column) const;

private:
  std::string name_;
  TMTable* table_ = nullptr;
};

// A physical column.
class TMPhysicalField : public TAField {
public:
  TMPhysicalField(std::string name, int column) : TAField(std::move(name)), column_(column) {}
  std::string AsString() const override;
  void SetAsString(const std::string& v) override;
  int64_t AsInteger() const override;
  void SetAsInteger(int64_t v) override;
  bool AsBoolean() const override;
  void SetAsBoolean(bool v) override;
  double AsFloat() const override;
  void SetAsFloat(double v) override;
  TValue AsVariant() const override;
  void SetAsVariant(const TValue& v) override;
  bool IsNull() const override;

private:
  int column_;
};

// Base of the fields kept in one AddInfo entry, addressed by its tag.
class TAPackedField : public TAField {
public:
  uint8_t Tag() const { return tag_; }

protected:
  TAPackedField(std::string name, uint8_t tag) : TAField(std::move(name)), tag_(tag) {}
  uint8_t tag_;
};

// Packed string: the characters as one AddInfo entry.
class TAStringField : public TAPackedField {
public:
  TAStringField(std::string name, uint8_t tag) : TAPackedField(std::move(name), tag) {}
  std::string AsString() const override;
  void SetAsString(const std::string& v) override;
};

// Packed integer: 4 bytes, signed.
class TAIntegerField : public TAPackedField {
public:
  TAIntegerField(std::string name, uint8_t tag) : TAPackedField(std::move(name), tag) {}
  std::string AsString() const override { return std::to_string(AsInteger()); }
  void SetAsString(const std::string& v) override { SetAsInteger(ParseInteger(v)); }
  int64_t AsInteger() const override;
  void SetAsInteger(int64_t v) override;  // beyond 32 bits: EConvertError
  TValue AsVariant() const override { return TValue::Int(AsInteger()); }
  bool IsNull() const override { return AsInteger() == 0; }
};

// Packed boolean: a packed integer 1; false removes the entry.
class TABooleanField : public TAPackedField {
public:
  TABooleanField(std::string name, uint8_t tag) : TAPackedField(std::move(name), tag) {}
  std::string AsString() const override { return BooleanText(AsBoolean()); }
  void SetAsString(const std::string& v) override { SetAsBoolean(ParseBoolean(v)); }
  bool AsBoolean() const override;
  void SetAsBoolean(bool v) override;
  int64_t AsInteger() const override { return AsBoolean() ? 1 : 0; }
  void SetAsInteger(int64_t v) override { SetAsBoolean(v != 0); }
  TValue AsVariant() const override { return TValue::Int(AsInteger()); }
  bool IsNull() const override { return !AsBoolean(); }
};

// Packed blob: raw bytes.
class TABlobField : public TAPackedField {
public:
  TABlobField(std::string name, uint8_t tag) : TAPackedField(std::move(name), tag) {}
  std::string AsString() const override;
  void SetAsString(const std::string& v) override;
  TValue AsVariant() const override { return TValue::Blob(AsString()); }
};

// Compressed string: the compressed text encoding (threshold 32) as a packed blob.
class TACompStringField : public TAPackedField {
public:
  static constexpr size_t kThreshold = 32;
  TACompStringField(std::string name, uint8_t tag) : TAPackedField(std::move(name), tag) {}
  std::string AsString() const override;
  void SetAsString(const std::string& v) override;
};

// Split text: the first `size` characters in a short physical text column,
// the rest in an AddInfo tag. When the stored text is cut and its size-th
// character is a blank, that character is stored as code 1 so the cut point
// survives engines that trim trailing blanks; reading turns it back.
class TASplitStringField : public TAField {
public:
  TASplitStringField(std::string name, std::string shortField, size_t size, uint8_t tag)
      : TAField(std::move(name)), shortField_(std::move(shortField)), size_(size), tag_(tag) {}
  std::string AsString() const override;
  void SetAsString(const std::string& v) override;

private:
  std::string shortField_;
  size_t size_;
  uint8_t tag_;
};

// One bit of a physical integer column.
class TABitField : public TAField {
public:
  TABitField(std::string name, std::string field, int bit)
      : TAField(std::move(name)), field_(std::move(field)), bit_(bit) {}
  std::string AsString() const override { return BooleanText(AsBoolean()); }
  void SetAsString(const std::string& v) override { SetAsBoolean(ParseBoolean(v)); }
  bool AsBoolean() const override;
  void SetAsBoolean(bool v) override;
  int64_t AsInteger() const override { return AsBoolean() ? 1 : 0; }
  void SetAsInteger(int64_t v) override { SetAsBoolean(v != 0); }
  TValue AsVariant() const override { return TValue::Int(AsInteger()); }
  bool IsNull() const override { return false; }

private:
  std::string field_;
  int bit_;
};

// A run of `width` bits from bit `shift` of a physical integer column.
class TABitRangeField : public TAField {
public:
  TABitRangeField(std::string name, std::string field, int shift, int width)
      : TAField(std::move(name)), field_(std::move(field)), shift_(shift), width_(width) {}
  std::string AsString() const override { return std::to_string(AsInteger()); }
  void SetAsString(const std::string& v) override { SetAsInteger(ParseInteger(v)); }
  int64_t AsInteger() const override;
  void SetAsInteger(int64_t v) override;
  TValue AsVariant() const override { return TValue::Int(AsInteger()); }
  bool IsNull() const override { return false; }

private:
  int64_t Mask() const { return ((int64_t{1} << width_) - 1) << shift_; }
  std::string field_;
  int shift_, width_;
};

// Compressed memo: a physical blob column in the compressed text encoding,
// raw below the table's blob block size. A positive read limit returns at
// most that many characters and inflates no further.
class TAHugeStringField : public TAField {
public:
  TAHugeStringField(std::string name, std::string memoField)
      : TAField(std::move(name)), memoField_(std::move(memoField)) {}
  std::string AsString() const override;
  void SetAsString(const std::string& v) override;
  void SetReadLimit(size_t chars) { readLimit_ = chars; }
  size_t ReadLimit() const { return readLimit_; }

private:
  std::string memoField_;
  size_t readLimit_ = 0;
};

}  // namespace velmor
