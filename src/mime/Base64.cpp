#include "mime/Base64.h"

#include <array>

namespace velmor {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr unsigned char kPad = 64;
constexpr unsigned char kSkip = 255;

constexpr std::array<unsigned char, 256> MakeDecodeTable() {
  std::array<unsigned char, 256> t {};
  for (auto& v : t) v = kSkip;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<unsigned char>(i);
  t['='] = kPad;
  return t;
}
constexpr std::array<unsigned char, 256> kDecode = MakeDecodeTable();

}  // namespace

std::string Base64Encode(const void* data, size_t count) {
  const auto* p = static_cast<const unsigned char*>(data);
  std::string out;
  out.reserve((count + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= count; i += 3) {
    unsigned v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back(kAlphabet[v & 63]);
  }
  if (size_t rest = count - i; rest > 0) {
    unsigned v = p[i] << 16;
    if (rest == 2) v |= p[i + 1] << 8;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::string Base64Encode(std::string_view bytes) { return Base64Encode(bytes.data(), bytes.size()); }

void TBase64Decoder::Decode(std::string_view text, std::string& out) {
  // Every three output bytes take four symbols, so this bounds the output;
  // bytes are written in place and the string is cut to what was written.
  const size_t start = out.size();
  out.resize(start + (static_cast<size_t>(count_) + text.size()) / 4 * 3);
  char* dst = out.data() + start;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* const end = p + text.size();
  while (p < end) {
    if (count_ == 0) {
      // Whole groups of four alphabet symbols (the bulk of every line) at once;
      // a pad or a character outside the alphabet ends the run.
      while (end - p >= 4) {
        const unsigned a = kDecode[p[0]], b = kDecode[p[1]], c = kDecode[p[2]], d = kDecode[p[3]];
        if ((a | b | c | d) >= kPad) break;
        const unsigned w = (a << 18) | (b << 12) | (c << 6) | d;
        dst[0] = static_cast<char>(w >> 16);
        dst[1] = static_cast<char>((w >> 8) & 0xFF);
        dst[2] = static_cast<char>(w & 0xFF);
        dst += 3;
        p += 4;
      }
      if (p == end) break;
    }
    unsigned char v = kDecode[*p++];
    if (v == kSkip) continue;
    sym_[count_++] = v;
    if (count_ < 4) continue;
    count_ = 0;
    // A pad counts as zero bits in the value; it only suppresses output bytes.
    auto bits = [](unsigned char s) { return s == kPad ? 0u : static_cast<unsigned>(s); };
    unsigned w = (bits(sym_[0]) << 18) | (bits(sym_[1]) << 12) | (bits(sym_[2]) << 6) | bits(sym_[3]);
    *dst++ = static_cast<char>((w >> 16) & 0xFF);
    if (sym_[2] != kPad) *dst++ = static_cast<char>((w >> 8) & 0xFF);
    if (sym_[3] != kPad) *dst++ = static_cast<char>(w & 0xFF);
  }
  out.resize(static_cast<size_t>(dst - out.data()));
}

std::string Base64Decode(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3 + 3);
  TBase64Decoder d;
  d.Decode(text, out);
  return out;
}

}  // namespace velmor
