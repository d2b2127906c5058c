#include "store/CompressedText.h"

#include "text/Utf8.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace velmor {

namespace {

constexpr unsigned char kRawMarker = 0;
constexpr unsigned char kZlibMarker = 1;

std::string CutToChars(std::string s, size_t limitChars) {
  if (limitChars > 0) s.resize(Utf8PrefixBytes(s, limitChars));
  return s;
}

// zlib streams kept per thread and reset between uses: setting up a deflate
// stream at level 9 allocates about 270 KB, which glibc hands out and takes
// back with mmap on every call, and that dominated storing mail.
struct TDeflater {
  z_stream s{};
  bool ok = deflateInit(&s, 9) == Z_OK;
  ~TDeflater() {
    if (ok) deflateEnd(&s);
  }
};
struct TInflater {
  z_stream s{};
  bool ok = inflateInit(&s) == Z_OK;
  ~TInflater() {
    if (ok) inflateEnd(&s);
  }
};

// Inflates at most maxBytes from a zlib stream; stops quietly at damage.
std::string Inflate(std::string_view z, size_t maxBytes) {
  std::string out;
  thread_local TInflater inflater;
  if (!inflater.ok || inflateReset(&inflater.s) != Z_OK) return out;
  z_stream& s = inflater.s;
  // The stored length is only a hint (a damaged record may claim anything).
  out.reserve(std::min<size_t>(maxBytes, size_t{16} << 20));
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(z.data()));
  s.avail_in = static_cast<uInt>(std::min<size_t>(z.size(), UINT32_MAX));
  unsigned char buf[16384];
  while (out.size() < maxBytes) {
    size_t want = std::min(sizeof buf, maxBytes - out.size());
    s.next_out = buf;
    s.avail_out = static_cast<uInt>(want);
    int rc = inflate(&s, Z_NO_FLUSH);
    out.append(reinterpret_cast<char*>(buf), want - s.avail_out);
    if (rc != Z_OK) break;  // end of stream, damage, or no progress possible
  }
  return out;
}

// The whole text of a zlib stream whose length is known, in one call:
// libdeflate inflates about twice as fast as zlib. nullopt when the stream
// does not inflate to exactly that length (damage, a wrong length): the
// caller then takes what zlib can give.
std::optional<std::string> InflateWhole(std::string_view z, size_t length) {
  struct TDecompressor {
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    ~TDecompressor() { libdeflate_free_decompressor(d); }
  };
  thread_local TDecompressor decompressor;
  if (!decompressor.d) return std::nullopt;
  std::string out(length, '\0');
  size_t got = 0;
  if (libdeflate_zlib_decompress(decompressor.d, z.data(), z.size(), out.data(), out.size(), &got) !=
          LIBDEFLATE_SUCCESS ||
      got != length)
    return std::nullopt;
  return out;
}

}  // namespace

std::string EncodeCompressedText(std::string_view text, size_t threshold) {
  if (text.empty()) return {};
  std::string out;
  if (text.size() < threshold) {
    out.reserve(text.size() + 1);
    out += static_cast<char>(kRawMarker);
    out += text;
    return out;
  }
  uLongf bound = compressBound(static_cast<uLong>(text.size()));
  out.resize(5 + bound);
  out[0] = static_cast<char>(kZlibMarker);
  uint32_t len = static_cast<uint32_t>(text.size());
  for (int i = 0; i < 4; ++i) out[1 + static_cast<size_t>(i)] = static_cast<char>((len >> (8 * i)) & 0xFF);
  thread_local TDeflater deflater;
  if (!deflater.ok || deflateReset(&deflater.s) != Z_OK) throw std::bad_alloc();
  z_stream& z = deflater.s;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data() + 5);
  z.avail_out = static_cast<uInt>(bound);
  // The output buffer holds compressBound bytes, so one call finishes.
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::bad_alloc();
  out.resize(5 + z.total_out);
  return out;
}

std::string DecodeCompressedText(std::string_view data, size_t limitChars) {
  if (data.empty()) return {};
  unsigned char marker = static_cast<unsigned char>(data[0]);
  if (marker == kRawMarker) return CutToChars(std::string(data.substr(1)), limitChars);
  if (marker != kZlibMarker || data.size() < 5) return {};
  uint32_t len = 0;
  for (int i = 0; i < 4; ++i) len |= static_cast<uint32_t>(static_cast<unsigned char>(data[1 + static_cast<size_t>(i)])) << (8 * i);
  size_t maxBytes = len;
  // A character takes at most 4 bytes: inflating that far is enough.
  if (limitChars > 0) maxBytes = std::min<size_t>(maxBytes, limitChars * 4);
  // The whole text: the fast path. Deflate expands by at most 1032 times, so
  // a claimed length beyond that is damage and not allocated.
  if (limitChars == 0 && len <= (data.size() - 5) * 1032 + 1024)
    if (std::optional<std::string> whole = InflateWhole(data.substr(5), len)) return std::move(*whole);
  return CutToChars(Inflate(data.substr(5), maxBytes), limitChars);
}

}  // namespace velmor
