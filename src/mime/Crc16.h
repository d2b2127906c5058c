// CRC-16/ARC checksums of message identifiers and subjects. They are stored
// in the mail record (0 to 65535) and let the thread search use an index
// instead of comparing text.
#pragma once

#include <cstdint>
#include <string_view>

namespace velmor {

// CRC-16/ARC: reflected polynomial 0xA001, initial value 0, no final xor.
// Crc16("123456789") == 0xBB3D.
uint16_t Crc16(std::string_view bytes);

// Crc16 of the trimmed, upper-cased identifier, angle brackets as they stand.
uint16_t MessageIdCrc(std::string_view messageId);

// Crc16 of the upper-cased NormalizeSubject(subject).
uint16_t SubjectCrc(std::string_view subject);

}  // namespace velmor
