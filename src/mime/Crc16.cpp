/*
 * Computes CRC-16/ARC bit by bit, and the checksums of a trimmed message identifier and a
 * normalized subject, both upper-cased first so letter case never changes them.
 */
#include "mime/Crc16.h"

#include "mime/Subjects.h"
#include "text/TextUtils.h"

namespace velmor {

uint16_t Crc16(std::string_view bytes) {
  uint16_t crc = 0;
  for (char ch : bytes) {
    unsigned b = static_cast<unsigned char>(ch);
    for (int bit = 0; bit < 8; ++bit) {
      // The low bit of crc xor the byte's next bit, read before the shift, decides whether the
      // reflected polynomial is applied.
      bool low = ((crc ^ b) & 1) != 0;
      crc = static_cast<uint16_t>(crc >> 1);
      if (low) crc ^= 0xA001;
      b >>= 1;
    }
  }
  return crc;
}

uint16_t MessageIdCrc(std::string_view messageId) { return Crc16(UpperAscii(TrimView(messageId))); }

uint16_t SubjectCrc(std::string_view subject) { return Crc16(UpperAscii(NormalizeSubject(subject))); }

}  // namespace velmor
