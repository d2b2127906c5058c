// Builds DBX images in memory for the reader's tests: a header, index nodes,
// data records and message text blocks at positions the test chooses or
// appends.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace velmor::test {

class TDbxBuilder {
public:
  explicit TDbxBuilder(bool folderList = false) : image_(0x100, '\0') {
    const unsigned char store[8] = {0xCF, 0xAD, 0x12, 0xFE, 0xC5, 0xFD, 0x74, 0x6F};
    for (int i = 0; i < 8; ++i) image_[i] = static_cast<char>(store[i]);
    if (folderList) image_[4] = static_cast<char>(0xC6);
  }

  void Put32(uint32_t pos, uint32_t v) {
    Grow(pos + 4);
    for (int i = 0; i < 4; ++i) image_[pos + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  void SetHeader(int32_t count, uint32_t root) {
    Put32(0xC4, static_cast<uint32_t>(count));
    Put32(0xE4, root);
  }
  // A node with entries (record, child after it) and a child before them.
  uint32_t Node(uint32_t before, const std::vector<std::pair<uint32_t, uint32_t>>& entries) {
    uint32_t pos = End();
    Grow(pos + 24 + 12 * entries.size());
    Put32(pos, pos);
    Put32(pos + 8, before);
    image_[pos + 17] = static_cast<char>(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      Put32(pos + 24 + 12 * i, entries[i].first);
      Put32(pos + 24 + 12 * i + 4, entries[i].second);
    }
    return pos;
  }
  // A record with attribute words (tag, value) and a data area.
  uint32_t Record(const std::vector<std::pair<uint8_t, uint32_t>>& attributes, const std::string& data = {}) {
    uint32_t pos = End();
    Grow(pos + 12 + 4 * attributes.size() + data.size());
    Put32(pos, pos);
    image_[pos + 10] = static_cast<char>(attributes.size());
    for (size_t i = 0; i < attributes.size(); ++i)
      Put32(pos + 12 + 4 * i, attributes[i].first | (attributes[i].second << 8));
    image_.replace(pos + 12 + 4 * attributes.size(), data.size(), data);
    return pos;
  }
  // A text block; next may be patched later with Put32(block + 12, ...).
  uint32_t Block(const std::string& data, uint32_t next = 0) {
    uint32_t pos = End();
    Grow(pos + 16 + data.size());
    Put32(pos, pos);
    image_[pos + 8] = static_cast<char>(data.size() & 0xFF);
    image_[pos + 9] = static_cast<char>(data.size() >> 8);
    Put32(pos + 12, next);
    image_.replace(pos + 16, data.size(), data);
    return pos;
  }
  // A message store with one record per text, each in one block, in one node.
  static std::string Messages(const std::vector<std::string>& texts) {
    TDbxBuilder b;
    std::vector<std::pair<uint32_t, uint32_t>> entries;
    for (const std::string& t : texts) entries.push_back({b.Record({{0x84, b.Block(t)}}), 0});
    b.SetHeader(static_cast<int32_t>(texts.size()), b.Node(0, entries));
    return b.Image();
  }

  uint32_t End() const { return static_cast<uint32_t>(image_.size()); }
  std::string& Image() { return image_; }

private:
  void Grow(size_t size) {
    if (image_.size() < size) image_.resize(size, '\0');
  }
  std::string image_;
};

}  // namespace velmor::test
