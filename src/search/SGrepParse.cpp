// TSGrep parser: turns the pattern into the flat opcode list, one element at a
// time, stopping at the first error. Positions in the pattern count from 1.
//
// A plain character, an escaped character and the letter after "%" or "!" are
// whole UTF-8 characters, so a factor such as {2}ü repeats the letter and not
// its first byte. Inside sets, members are single bytes: a range runs over
// byte codes.
#include "search/SGrep.h"

#include "text/Utf8.h"

namespace velmor {

namespace {

// Value of c as a digit in base 8, 10 or 16, or -1.
int DigitValue(unsigned char c, int base) {
  // Digits 0-9 are read in every base and then checked against it, so '8' and '9' yield -1 in base
  // 8; the letters a-f and A-F count only in base 16, e.g. 'C' is 12.
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  else if (base == 16 && c >= 'a' && c <= 'f') v = c - 'a' + 10;
  else if (base == 16 && c >= 'A' && c <= 'F') v = c - 'A' + 10;
  return v < base ? v : -1;
}

// Every byte code from `from` to `to` inclusive, compared as unsigned so bytes above 127 work;
// ('a','c') gives "abc", while ('c','a') gives an empty string.
std::string ByteRange(char from, char to) {
  std::string s;
  for (int c = static_cast<unsigned char>(from); c <= static_cast<unsigned char>(to); ++c)
    s += static_cast<char>(c);
  return s;
}

// Byte codes 1 to 32, the same bytes Skip_Blanks passes over; byte 0 is not among them.
std::string Blanks() {
  std::string s;
  for (int c = 1; c <= 32; ++c) s += static_cast<char>(c);
  return s;
}

}  // namespace

// parsePos_ counts from 1, so the byte index is parsePos_ - 1. The sequence length is bounded by
// the bytes left, and callers check AtEnd first.
std::string TSGrep::TakeCharacter() {
  const size_t at = static_cast<size_t>(parsePos_ - 1);
  const size_t len = Utf8SequenceLength(reinterpret_cast<const unsigned char*>(pattern_.data()) + at,
                                        static_cast<size_t>(patternLen_) - at);
  parsePos_ += static_cast<int32_t>(len);
  return pattern_.substr(at, len);
}

// Fills the opcode NewOpcode adds and returns its index in opList_. I2 is not set here;
// AppendRepeat sets it on its R.
int32_t TSGrep::AppendOp(char op, std::string s, int32_t i1, bool negate) {
  const int32_t i = NewOpcode();
  TSGrepOpcode& o = opList_[static_cast<size_t>(i)];
  o.Op = op;
  o.S = std::move(s);
  o.I1 = i1;
  o.Negate = negate;
  return i;
}

// A repeat applies to the opcode that follows it. For example, "{2}ü" yields ' ', then R with I1 2
// and I2 2, then L "ü".
void TSGrep::AppendRepeat(int32_t minimum, int32_t maximum) {
  AppendOp(' ');  // keeps a branch operator from taking the R as its operand
  const int32_t r = AppendOp('R', {}, minimum);
  opList_[static_cast<size_t>(r)].I2 = maximum;
}

// The head H must land at index 0, so opList_ must be empty on entry. The length check counts
// bytes of pattern_. After an error the loop stops, but T is still appended, so the list ends in T
// either way.
void TSGrep::Parse_Begin() {
  if (AppendOp('H') != 0) ReportError("Parse_Begin: list head is not tag 0");
  parsePos_ = 1;
  if (valid_ && pattern_.size() > static_cast<size_t>(kMaxPatternLength))
    ReportError("Parse_Begin: pattern longer than " + std::to_string(kMaxPatternLength) +
                " characters");
  while (parsePos_ <= patternLen_ && valid_) Parse_Opcode();
  AppendOp('T');
}

void TSGrep::Skip_Blanks() {
  while (!AtEnd() && Cur() >= 1 && Cur() <= 32) ++parsePos_;
}

void TSGrep::Parse_Opcode() {
  Skip_Blanks();
  if (AtEnd()) return;
  bool negate = false;
  switch (const unsigned char c = Cur()) {
    case '"': {
      std::string s = Parse_Quote('"', '"', false, false, negate);
      AppendOp('L', std::move(s));
      break;
    }
    case '[': {
      std::string s = Parse_Quote('[', ']', true, true, negate);
      AppendOp('S', std::move(s), 0, negate);
      break;
    }
    case '\\':
      AppendOp('L', Parse_Slash(true));
      break;
    case '%':
      Parse_SpecialSpan();
      break;
    case '?':
      ++parsePos_;
      AppendOp('?');
      break;
    case '*':
      ++parsePos_;
      // '*' is a repeat of 0 to kMaxRepeat over '?', that is, a run of any characters.
      AppendRepeat(0, kMaxRepeat);
      AppendOp('?');
      break;
    case '{': {
      int32_t minimum = 0, maximum = 0;
      Parse_Repeat(minimum, maximum);
      if (valid_) AppendRepeat(minimum, maximum);
      break;
    }
    case '@': {
      ++parsePos_;
      // A leading '-' sets negate; the unsigned value is stored as int32_t in I1.
      const uint32_t position = Parse_Number(10, &negate);
      AppendOp('@', {}, static_cast<int32_t>(position), negate);
      break;
    }
    case '!': {
      ++parsePos_;
      std::string letter = AtEnd() ? std::string() : TakeCharacter();
      // The letter is compared case-sensitively, so "!a" is rejected; the opcode is appended
      // before the error is reported.
      const bool known = letter == "A" || letter == "B" || letter == "S" || letter == "T";
      AppendOp('!', std::move(letter));
      if (!known) ReportError("Parse_Opcode: invalid output directive");
      break;
    }
    case '&':
    case '|':
    case '(':
    case ')':
      ++parsePos_;
      AppendOp(static_cast<char>(c));
      break;
    default:
      AppendOp('L', TakeCharacter());
      break;
  }
}

// Collects the text up to close and steps past it. With allowRanges, each member is the first byte
// of a piece, and "a-c" expands through ByteRange, so "[-a-c_]" sets negate and gives "abc_".
// Without it, escapes keep whole characters and '-' is plain text.
std::string TSGrep::Parse_Quote(char open, char close, bool allowRanges, bool allowNegate,
                                bool& negate) {
  std::string result;
  if (AtEnd() || Cur() != static_cast<unsigned char>(open)) {
    ReportError(std::string("Parse_Quote: no open quote (") + open + ")");
    return result;
  }
  ++parsePos_;
  if (allowNegate && !AtEnd() && Cur() == '-') {
    negate = true;
    ++parsePos_;
  }
  int pendingStart = -1;  // byte code of a range start waiting for its end
  while (!AtEnd() && Cur() != static_cast<unsigned char>(close)) {
    std::string piece;
    if (Cur() == '\\') {
      piece = Parse_Slash(!allowRanges);
      if (!valid_) return result;
    } else {
      piece.assign(1, static_cast<char>(Cur()));
      ++parsePos_;
    }
    if (!allowRanges) {
      result += piece;
      continue;
    }
    const char ch = piece[0];
    // The piece after a '-' closes the pending range, even when that piece is '-' itself or an
    // escape.
    if (pendingStart >= 0) {
      result += ByteRange(static_cast<char>(pendingStart), ch);
      pendingStart = -1;
    } else if (!AtEnd() && Cur() == '-') {
      ++parsePos_;
      pendingStart = static_cast<unsigned char>(ch);
    } else {
      result += ch;
    }
  }
  // A range start still pending here is dropped: [a-] holds nothing.
  if (!AtEnd()) {
    ++parsePos_;
  } else {
    ReportError(std::string("Parse_Quote: no close quote (") + close + ") \"" + result + "\"");
  }
  return result;
}

// A leading 0 reads octal, 1-9 decimal and x hex, keeping only the low byte: \101 is decimal 101,
// and \x141 becomes 0x41. The letters n, r, t and f give 10, 13, 9 and 12. Any other character is
// taken literally, as a whole UTF-8 character when wholeCharacter is set, else as one byte.
std::string TSGrep::Parse_Slash(bool wholeCharacter) {
  if (AtEnd() || Cur() != '\\') {
    ReportError("Parse_Slash: leading \"\\\" not found");
    return {};
  }
  ++parsePos_;
  if (AtEnd()) {
    ReportError("Parse_Slash: no character after slash");
    return {};
  }
  const unsigned char c = Cur();
  uint32_t value = 0;
  if (c == '0') {
    value = Parse_Number(8, nullptr);
  } else if (c >= '1' && c <= '9') {
    value = Parse_Number(10, nullptr);
  } else if (c == 'x') {
    ++parsePos_;
    value = Parse_Number(16, nullptr);
  } else if (c == 'n' || c == 'r' || c == 't' || c == 'f') {
    ++parsePos_;
    value = c == 'n' ? 10 : c == 'r' ? 13 : c == 't' ? 9 : 12;
  } else if (wholeCharacter) {
    return TakeCharacter();
  } else {
    ++parsePos_;
    return std::string(1, static_cast<char>(c));
  }
  return std::string(1, static_cast<char>(value & 0xFF));
}

// Only base 10 accepts a leading '-'; it sets *negative when a pointer is given, and the magnitude
// is returned. With no digit at all, as in "@-" or a bare "\x", an error is reported and 0 is
// returned.
uint32_t TSGrep::Parse_Number(int base, bool* negative) {
  if (base == 10 && !AtEnd() && Cur() == '-') {
    if (negative) *negative = true;
    ++parsePos_;
  }
  // Accumulates modulo 2^32: an overlong number wraps, it never overflows.
  uint32_t value = 0;
  bool any = false;
  for (int d; !AtEnd() && (d = DigitValue(Cur(), base)) >= 0; ++parsePos_) {
    value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(d);
    any = true;
  }
  if (!any) ReportError("Parse_Number: number not found");
  return value;
}

// Reads {min:max}, where blanks and both counts are optional. {n} is n..n, {n:} is n..kMaxRepeat,
// {:m} is 0..m, and both {} and {:} are 0..0. Negative counts are rejected and larger ones are
// capped at kMaxRepeat.
void TSGrep::Parse_Repeat(int32_t& minimum, int32_t& maximum) {
  if (AtEnd() || Cur() != '{') {
    ReportError("Parse_Repeat: open bracket not found");
    return;
  }
  ++parsePos_;
  // An optional signed count; the value is taken modulo 2^32 as a signed number.
  auto count = [this](bool& present) -> int32_t {
    present = false;
    if (AtEnd() || !(Cur() == '-' || (Cur() >= '0' && Cur() <= '9'))) return 0;
    bool negative = false;
    uint32_t v = Parse_Number(10, &negative);
    present = true;
    // Negates modulo 2^32, so {-3} yields -3. Counts from 2147483648 to 4294967295 also turn
    // negative as int32_t, and both cases are rejected below.
    if (negative) v = 0u - v;
    return static_cast<int32_t>(v);
  };
  bool hasMin = false, hasMax = false, colon = false;
  Skip_Blanks();
  minimum = count(hasMin);
  if (!valid_) return;
  Skip_Blanks();
  if (!AtEnd() && Cur() == ':') {
    colon = true;
    ++parsePos_;
  }
  Skip_Blanks();
  maximum = count(hasMax);
  if (!valid_) return;
  Skip_Blanks();
  if (AtEnd() || Cur() != '}') {
    ReportError("Parse_Repeat: close bracket not found");
    return;
  }
  ++parsePos_;
  if (!colon) {
    maximum = minimum;
  } else if (!hasMin) {
    minimum = 0;
    if (!hasMax) maximum = 0;
  } else if (!hasMax) {
    maximum = kMaxRepeat;
  }
  if (minimum < 0 || maximum < 0) {
    ReportError("Parse_Repeat: invalid repeat factor: " + std::to_string(minimum) + " " +
                std::to_string(maximum));
    return;
  }
  // Repeats are bounded: a larger count means as many as allowed.
  minimum = std::min(minimum, kMaxRepeat);
  maximum = std::min(maximum, kMaxRepeat);
}

// %N, %A, %X and %W stand for digits, ASCII letters, both together, and bytes 1-32; a '-' after
// '%' negates the set. The letter's case is folded for the lookup. A multi-byte letter reaches the
// default and is an error.
void TSGrep::Parse_SpecialSpan() {
  if (AtEnd() || Cur() != '%') {
    ReportError("Parse_SpecialSpan: no open \"%\" found");
    return;
  }
  ++parsePos_;
  bool negate = false;
  if (!AtEnd() && Cur() == '-') {
    negate = true;
    ++parsePos_;
  }
  if (AtEnd()) {
    ReportError("Parse_SpecialSpan: no spanning definition character after \"%\"");
    return;
  }
  const std::string letter = TakeCharacter();
  const char upper = letter.size() == 1 && letter[0] >= 'a' && letter[0] <= 'z'
                         ? static_cast<char>(letter[0] - 'a' + 'A')
                         : letter[0];
  std::string members;
  switch (letter.size() == 1 ? upper : '\0') {
    case 'N': members = ByteRange('0', '9'); break;
    case 'A': members = ByteRange('a', 'z') + ByteRange('A', 'Z'); break;
    case 'X': members = ByteRange('0', '9') + ByteRange('a', 'z') + ByteRange('A', 'Z'); break;
    case 'W': members = Blanks(); break;
    default:
      ReportError("Parse_SpecialSpan: unknown spanning definition character \"" + letter + "\"");
      return;
  }
  if (letter[0] == upper) AppendRepeat(0, kMaxRepeat);  // upper case: a run
  // Lower case, e.g. %n, gives this set alone, matching one character; %N puts the ' ' and R
  // 0..kMaxRepeat before it.
  AppendOp('S', std::move(members), 0, negate);
}

}  // namespace velmor
