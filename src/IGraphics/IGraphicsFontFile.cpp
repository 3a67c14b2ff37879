/*
 * Reads a font file's vertical metrics (units per em, ascender, descender, line gap) for a single
 * font or one face of a collection. Reader makes every big-endian read bounds-checked and empty
 * outside the data. FaceOffset finds the face's table directory, FindTable returns a table's
 * checked range, and ReadFontMetrics combines them, rejecting any face that lacks the head, name
 * or hhea table or whose values cannot be used.
 */
#include "IGraphicsFontFile.h"

namespace iplug::igraphics {

namespace {

// The first character goes in the top byte, matching how U32 reads a stored tag.
constexpr uint32_t Tag(const char (&t)[5])
{
  return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) | (uint32_t(uint8_t(t[2])) << 8) |
         uint32_t(uint8_t(t[3]));
}

/** Big-endian reads that answer nothing outside the data. */
class Reader
{
public:
  explicit Reader(std::span<const uint8_t> data) : mData(data) {}

  // Checks offset first, then compares size with the remainder, so offset + size is never computed
  // and cannot overflow.
  bool Has(uint64_t offset, uint64_t size) const { return offset <= mData.size() && size <= mData.size() - offset; }

  std::optional<uint32_t> U32(uint64_t offset) const
  {
    if (!Has(offset, 4))
      return {};
    const uint8_t* p = mData.data() + offset;
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
  }

  std::optional<uint16_t> U16(uint64_t offset) const
  {
    if (!Has(offset, 2))
      return {};
    const uint8_t* p = mData.data() + offset;
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
  }

  std::optional<int16_t> S16(uint64_t offset) const
  {
    auto v = U16(offset);
    if (!v)
      return {};
    return static_cast<int16_t>(*v);
  }

private:
  std::span<const uint8_t> mData;
};

struct TableRange
{
  uint64_t offset = 0;
  uint64_t length = 0;
};

constexpr uint32_t kCollectionTag = Tag("ttcf");
constexpr uint64_t kTableDirectoryHeaderSize = 12;
constexpr uint64_t kTableRecordSize = 16;
constexpr uint64_t kHeadUnitsPerEm = 18;
constexpr uint64_t kHeadMinSize = 54;
constexpr uint64_t kHheaAscender = 4;
constexpr uint64_t kHheaDescender = 6;
constexpr uint64_t kHheaLineGap = 8;
constexpr uint64_t kHheaMinSize = 36;

bool IsFontVersion(uint32_t version)
{
  return version == 0x00010000 || version == Tag("OTTO") || version == Tag("true");
}

/** The offset of the face's table directory. */
std::optional<uint64_t> FaceOffset(const Reader& in, int faceIndex)
{
  auto version = in.U32(0);
  if (!version || faceIndex < 0)
    return {};
  // Outside a collection only face 0 exists, and its directory starts at offset 0.
  if (*version != kCollectionTag)
    return faceIndex == 0 ? std::optional<uint64_t>(0) : std::nullopt;
  // A collection's face count is at byte 8, and its 4-byte face offsets start at byte 12. For
  // example, face 2's offset is read at byte 20.
  auto numFonts = in.U32(8);
  if (!numFonts || static_cast<uint32_t>(faceIndex) >= *numFonts)
    return {};
  // The offset is not checked here; later reads through Reader fail when it lies outside the data.
  auto offset = in.U32(12 + 4 * static_cast<uint64_t>(faceIndex));
  if (!offset)
    return {};
  return *offset;
}

/** The table's place in the data, when the face has it and it lies inside the data. */
std::optional<TableRange> FindTable(const Reader& in, uint64_t faceOffset, uint32_t tag)
{
  auto numTables = in.U16(faceOffset + 4);
  // Checks the whole record array at once. At most 65535 records of 16 bytes cannot overflow
  // uint64_t.
  if (!numTables || !in.Has(faceOffset + kTableDirectoryHeaderSize, *numTables * kTableRecordSize))
    return {};
  for (uint64_t i = 0; i < *numTables; ++i)
  {
    // Each record holds the tag, then a checksum, the offset at byte 8 and the length at byte 12.
    const uint64_t record = faceOffset + kTableDirectoryHeaderSize + i * kTableRecordSize;
    auto recordTag = in.U32(record);
    if (!recordTag)
      return {};
    if (*recordTag != tag)
      continue;
    auto offset = in.U32(record + 8);
    auto length = in.U32(record + 12);
    if (!offset || !length || !in.Has(*offset, *length))
      return {};
    // The first record with the tag is used.
    return TableRange{*offset, *length};
  }
  return {};
}

} // namespace

std::optional<FontMetrics> ReadFontMetrics(std::span<const uint8_t> data, int faceIndex)
{
  const Reader in(data);
  auto faceOffset = FaceOffset(in, faceIndex);
  if (!faceOffset)
    return {};
  auto version = in.U32(*faceOffset);
  if (!version || !IsFontVersion(*version))
    return {};

  auto head = FindTable(in, *faceOffset, Tag("head"));
  auto name = FindTable(in, *faceOffset, Tag("name"));
  auto hhea = FindTable(in, *faceOffset, Tag("hhea"));
  // The name table must exist, though nothing in it is read. The minimum lengths keep the fixed
  // field offsets read below inside each table.
  if (!head || !name || !hhea || head->length < kHeadMinSize || hhea->length < kHheaMinSize)
    return {};

  FontMetrics metrics;
  metrics.unitsPerEm = in.U16(head->offset + kHeadUnitsPerEm).value_or(0);
  metrics.ascender = in.S16(hhea->offset + kHheaAscender).value_or(0);
  metrics.descender = in.S16(hhea->offset + kHheaDescender).value_or(0);
  metrics.lineGap = in.S16(hhea->offset + kHheaLineGap).value_or(0);
  // A font whose ascender is 800 and descender -200 passes, while units per em of 0 would make
  // later size ratios divide by zero.
  if (metrics.unitsPerEm == 0 || metrics.ascender <= metrics.descender)
    return {};
  return metrics;
}

} // namespace iplug::igraphics
