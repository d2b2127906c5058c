#include "store/StorePages.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace velmor {

namespace {

constexpr size_t kPage = kStorePageSize;
constexpr size_t kSaltSize = 16;
constexpr size_t kIvSize = 16;
constexpr size_t kMacSize = 20;   // SHA-1
constexpr size_t kReserve = 48;   // IV and MAC, rounded up to whole cipher blocks
constexpr size_t kUsable = kPage - kReserve;
constexpr int kKeyIterations = 64000;
constexpr int kMacKeyIterations = 2;
constexpr unsigned char kMacSaltMask = 0x3a;
// How many pages after the first are tried for proof of the key.
constexpr uint32_t kProofPages = 8;

using TPage = std::array<unsigned char, kPage>;

// The encryption and seal keys of one file under one key text.
struct TPageKeys {
  unsigned char cipher[32];
  unsigned char mac[32];
  ~TPageKeys() {
    OPENSSL_cleanse(cipher, sizeof cipher);
    OPENSSL_cleanse(mac, sizeof mac);
  }
};

struct TFd {
  int fd;
  ~TFd() {
    if (fd >= 0) ::close(fd);
  }
};

bool ReadPage(int fd, uint32_t number, TPage& page) {
  return ::pread(fd, page.data(), kPage, static_cast<off_t>(number - 1) * static_cast<off_t>(kPage)) ==
         static_cast<ssize_t>(kPage);
}

bool DeriveKeys(const unsigned char* salt, const std::string& key, TPageKeys& out) {
  if (PKCS5_PBKDF2_HMAC_SHA1(key.data(), static_cast<int>(key.size()), salt, kSaltSize, kKeyIterations,
                             sizeof out.cipher, out.cipher) != 1)
    return false;
  unsigned char macSalt[kSaltSize];
  for (size_t i = 0; i < kSaltSize; ++i) macSalt[i] = salt[i] ^ kMacSaltMask;
  return PKCS5_PBKDF2_HMAC_SHA1(reinterpret_cast<const char*>(out.cipher), sizeof out.cipher, macSalt, kSaltSize,
                                kMacKeyIterations, sizeof out.mac, out.mac) == 1;
}

// The first page's encrypted stretch starts behind the salt.
size_t StartOf(uint32_t number) { return number == 1 ? kSaltSize : 0; }

// The seal over the encrypted bytes and the IV, followed by the page number
// as the engine writes it (little-endian on the machines this runs on).
void Seal(const TPage& page, uint32_t number, const TPageKeys& keys, unsigned char* mac) {
  const size_t start = StartOf(number);
  unsigned char buffer[kPage + 4];
  const size_t length = kUsable + kIvSize - start;
  std::memcpy(buffer, page.data() + start, length);
  const unsigned char le[4] = {static_cast<unsigned char>(number), static_cast<unsigned char>(number >> 8),
                               static_cast<unsigned char>(number >> 16), static_cast<unsigned char>(number >> 24)};
  std::memcpy(buffer + length, le, 4);
  unsigned int size = 0;
  unsigned char full[EVP_MAX_MD_SIZE];
  HMAC(EVP_sha1(), keys.mac, sizeof keys.mac, buffer, length + 4, full, &size);
  std::memcpy(mac, full, kMacSize);
}

bool Sealed(const TPage& page, uint32_t number, const TPageKeys& keys) {
  unsigned char mac[kMacSize];
  Seal(page, number, keys, mac);
  return CRYPTO_memcmp(mac, page.data() + kUsable + kIvSize, kMacSize) == 0;
}

// Encrypts or decrypts the page's stretch in place under its own IV.
bool Crypt(TPage& page, uint32_t number, const TPageKeys& keys, bool encrypt) {
  const size_t start = StartOf(number);
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  if (!ctx) return false;
  unsigned char out[kPage];
  int written = 0, tail = 0;
  const int length = static_cast<int>(kUsable - start);
  if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, keys.cipher, page.data() + kUsable,
                        encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
      EVP_CipherUpdate(ctx.get(), out, &written, page.data() + start, length) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), out + written, &tail) != 1 || written + tail != length)
    return false;
  std::memcpy(page.data() + start, out, static_cast<size_t>(length));
  OPENSSL_cleanse(out, sizeof out);
  return true;
}

unsigned Big16(const unsigned char* p) { return static_cast<unsigned>(p[0]) << 8 | p[1]; }

// Opens the file, reads its first page and derives the keys from its salt.
// False when the file has no second page or cannot be read.
bool Prepare(const std::string& path, const std::string& key, bool writable, TFd& fd, TPage& first,
             TPageKeys& keys, uint32_t& pages) {
  fd.fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOFOLLOW);
  if (fd.fd < 0) return false;
  struct stat st {};
  if (::fstat(fd.fd, &st) != 0 || st.st_size < static_cast<off_t>(2 * kPage)) return false;
  pages = static_cast<uint32_t>(std::min<off_t>(st.st_size / static_cast<off_t>(kPage), UINT32_MAX));
  return ReadPage(fd.fd, 1, first) && DeriveKeys(first.data(), key, keys);
}

}  // namespace

bool FirstPageDamaged(const std::string& path, const std::string& key) {
  TFd fd{-1};
  TPage first{}, other{};
  TPageKeys keys;
  uint32_t pages = 0;
  if (!Prepare(path, key, false, fd, first, keys, pages)) return false;
  if (Sealed(first, 1, keys)) return false;
  for (uint32_t n = 2; n <= pages && n <= 1 + kProofPages; ++n)
    if (ReadPage(fd.fd, n, other) && Sealed(other, n, keys)) return true;
  return false;
}

bool ResealFirstPage(const std::string& path, const std::string& key) {
  TFd fd{-1};
  TPage page{};
  TPageKeys keys;
  uint32_t pages = 0;
  if (!Prepare(path, key, true, fd, page, keys, pages)) return false;
  TPage plain = page;
  if (!Crypt(plain, 1, keys, false)) return false;
  // The engine's header behind the salt: page size, reserved bytes per page,
  // the fixed payload fractions, then a table page (interior or leaf) as the
  // root of the schema.
  const unsigned char* h = plain.data();
  const unsigned char type = h[100];
  if (Big16(h + 16) != kPage || h[20] != kReserve || h[21] != 64 || h[22] != 32 || h[23] != 32 ||
      (type != 0x05 && type != 0x0d)) {
    OPENSSL_cleanse(plain.data(), plain.size());
    return false;
  }
  const size_t header = 100 + (type == 0x05 ? 12 : 8);
  const size_t cells = Big16(h + 103);
  const size_t content = Big16(h + 105);
  const size_t gapStart = header + 2 * cells;
  if (gapStart <= content && content <= kUsable)
    std::memset(plain.data() + gapStart, 0, content - gapStart);
  if (!Crypt(plain, 1, keys, true)) return false;
  Seal(plain, 1, keys, plain.data() + kUsable + kIvSize);
  const bool done = ::pwrite(fd.fd, plain.data(), kPage, 0) == static_cast<ssize_t>(kPage) && ::fsync(fd.fd) == 0;
  return done;
}

}  // namespace velmor
