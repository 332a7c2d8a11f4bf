/*
 * Edits a PE image held in memory. The constructor parses the DOS header, the PE signature, the
 * COFF and optional headers and the section table into fields and a list of Section entries, and
 * stores any failure in status_, which each public edit checks first. The edits clear the
 * certificate table directory (data directory 4) and cut off its trailing data, remove trailing
 * sections by name, and append or replace a data section at the end. Only trailing sections are
 * removed or added, so the offsets and addresses of earlier sections never move. Successful edits
 * end by recomputing the image checksum.
 */
#include "tools/qxa_cust/pe_section_editor.h"

#include <algorithm>
#include <cctype>

namespace qxa_cust {
namespace {

// Each section header is 40 bytes: name at 0, VirtualSize at 8, VirtualAddress at 12,
// SizeOfRawData at 16, PointerToRawData at 20 and Characteristics at 36.
constexpr size_t kSectionHeaderSize = 40;
constexpr uint16_t kMagicPe32 = 0x10b;
constexpr uint16_t kMagicPe32Plus = 0x20b;
constexpr int kSecurityDirectory = 4;
// Initialised data, readable: what a data-only section needs and nothing more.
constexpr uint32_t kDataSectionCharacteristics = 0x00000040u | 0x40000000u;

// Rounds up to a multiple of `alignment` and truncates the result to 32 bits; an alignment of zero
// returns the value unchanged. AlignUp(0x1234, 0x200) is 0x1400.
uint32_t AlignUp(uint64_t value, uint32_t alignment) {
  if (alignment == 0) return static_cast<uint32_t>(value);
  return static_cast<uint32_t>((value + alignment - 1) / alignment * alignment);
}

// Compares ASCII names without regard to case, so ".cust" matches ".CUST".
bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

PeEditResult Fail(int code, std::string reason) { return PeEditResult{code, std::move(reason)}; }

}  // namespace

// The image is moved in and parsed at once; status_ then tells whether any edit may proceed.
PeSectionEditor::PeSectionEditor(std::vector<uint8_t> image) : image_(std::move(image)) { Parse(); }

// Little-endian reads and writes with no range check; callers keep every byte they touch inside
// image_.
uint16_t PeSectionEditor::Read16(size_t off) const {
  return static_cast<uint16_t>(image_[off] | image_[off + 1] << 8);
}
uint32_t PeSectionEditor::Read32(size_t off) const {
  return static_cast<uint32_t>(image_[off]) | static_cast<uint32_t>(image_[off + 1]) << 8 |
         static_cast<uint32_t>(image_[off + 2]) << 16 | static_cast<uint32_t>(image_[off + 3]) << 24;
}
void PeSectionEditor::Write16(size_t off, uint16_t v) {
  image_[off] = static_cast<uint8_t>(v);
  image_[off + 1] = static_cast<uint8_t>(v >> 8);
}
void PeSectionEditor::Write32(size_t off, uint32_t v) {
  for (int i = 0; i < 4; ++i) image_[off + i] = static_cast<uint8_t>(v >> (8 * i));
}

void PeSectionEditor::Parse() {
  auto bad = [&](const char* why) { status_ = Fail(kPeNotAnImage, std::string("not a PE image: ") + why); };
  // 0x40 is the size of the DOS header, and e_lfanew, read at 0x3c, gives the PE signature's
  // offset.
  if (image_.size() < 0x40 || image_[0] != 'M' || image_[1] != 'Z') return bad("no MZ header");
  const uint32_t lfanew = Read32(0x3c);
  // 24 covers the 4-byte signature and the 20-byte COFF header that follows it.
  if (uint64_t{lfanew} + 24 > image_.size()) return bad("PE header offset past the end");
  if (image_[lfanew] != 'P' || image_[lfanew + 1] != 'E' || image_[lfanew + 2] || image_[lfanew + 3])
    return bad("no PE signature");
  coff_ = lfanew + 4;
  optional_ = coff_ + 20;
  // SizeOfOptionalHeader sits at COFF + 16 and NumberOfSections at COFF + 2. 96 is the fixed part
  // of a PE32 optional header.
  const uint16_t optional_size = Read16(coff_ + 16);
  if (optional_ + optional_size > image_.size() || optional_size < 96) return bad("truncated optional header");
  const uint16_t magic = Read16(optional_);
  if (magic != kMagicPe32 && magic != kMagicPe32Plus) return bad("unknown optional header magic");
  pe32_plus_ = magic == kMagicPe32Plus;
  // Data directories start at 96 (PE32) or 112 (PE32+), 8 bytes each. Reaching directory 4 needs
  // 96 + 40 = 136 or 112 + 40 = 152 bytes.
  if (optional_size < (pe32_plus_ ? 112u : 96u) + 8u * (kSecurityDirectory + 1))
    return bad("optional header too small for the data directories");
  // SectionAlignment, FileAlignment and SizeOfHeaders are at offsets 32, 36 and 60 in both forms,
  // as are SizeOfImage at 56 and CheckSum at 64.
  section_alignment_ = Read32(optional_ + 32);
  file_alignment_ = Read32(optional_ + 36);
  size_of_headers_ = Read32(optional_ + 60);
  if (file_alignment_ == 0 || section_alignment_ == 0) return bad("zero alignment");
  // The table follows the optional header at its declared size, not at its minimum size.
  section_table_ = optional_ + optional_size;
  const uint16_t count = Read16(coff_ + 2);
  if (section_table_ + uint64_t{count} * kSectionHeaderSize > image_.size()) return bad("section table past the end");
  sections_.clear();
  for (uint16_t i = 0; i < count; ++i) {
    const size_t h = section_table_ + i * kSectionHeaderSize;
    Section s;
    const auto name_begin = image_.begin() + static_cast<std::ptrdiff_t>(h);
    // The name stops at the first NUL within 8 bytes; an 8-character name has no NUL.
    s.name.assign(name_begin, std::find(name_begin, name_begin + 8, uint8_t{0}));
    s.virtual_size = Read32(h + 8);
    s.virtual_address = Read32(h + 12);
    s.raw_size = Read32(h + 16);
    s.raw_offset = Read32(h + 20);
    s.characteristics = Read32(h + 36);
    s.header_offset = h;
    sections_.push_back(s);
  }
  // Success is recorded only after the whole table has been read, so a failed parse leaves the
  // error in status_.
  status_ = {};
}

// An image counts as signed when both the offset and the size of the certificate table directory
// are nonzero.
bool PeSectionEditor::is_signed() const {
  if (status_.code != kPeOk) return false;
  const size_t dir = optional_ + (pe32_plus_ ? 112 : 96) + 8 * kSecurityDirectory;
  return Read32(dir) != 0 && Read32(dir + 4) != 0;
}

PeEditResult PeSectionEditor::StripSignature() {
  if (status_.code != kPeOk) return status_;
  const size_t dir = optional_ + (pe32_plus_ ? 112 : 96) + 8 * kSecurityDirectory;
  const uint32_t offset = Read32(dir), size = Read32(dir + 4);
  // The file is cut at the certificate offset only when the certificate data reaches the end of
  // the file. Otherwise the bytes stay and only the directory is cleared. The result is success
  // even for an unsigned image.
  if (offset != 0 && size != 0 && uint64_t{offset} + size >= image_.size() && offset <= image_.size())
    image_.resize(offset);
  Write32(dir, 0);
  Write32(dir + 4, 0);
  UpdateChecksum();
  return {};
}

// Only the last section may be removed. A missing name returns false with no error, and a name
// that is not last returns false with kPeBadLayout. The raw data is cut only when it ends exactly
// at the end of the file. The header slot is zeroed so that SetSection can reuse it. The checksum
// is left to the caller.
bool PeSectionEditor::RemoveTrailingSection(const std::string& name, PeEditResult* error) {
  auto it = std::find_if(sections_.begin(), sections_.end(),
                         [&](const Section& s) { return SameName(s.name, name); });
  if (it == sections_.end()) return false;
  if (it + 1 != sections_.end()) {
    *error = Fail(kPeBadLayout, "section " + name + " is not the image's last section");
    return false;
  }
  const Section s = *it;
  if (uint64_t{s.raw_offset} + s.raw_size == image_.size()) image_.resize(s.raw_offset);
  std::fill_n(image_.begin() + static_cast<std::ptrdiff_t>(s.header_offset), kSectionHeaderSize, 0);
  sections_.pop_back();
  Write16(coff_ + 2, static_cast<uint16_t>(sections_.size()));
  return true;
}

// Removes sections from the end while the last one's name is in `names`, and stops at the first
// one that is not. With sections .text, .rdata, .cust, .cfg and names {.cfg, .cust}, it removes
// two and returns 2. If the parse failed, it returns 0.
int PeSectionEditor::RemoveTrailingSections(const std::vector<std::string>& names) {
  if (status_.code != kPeOk) return 0;
  int removed = 0;
  PeEditResult ignored;
  while (!sections_.empty()) {
    const std::string last = sections_.back().name;
    if (std::none_of(names.begin(), names.end(), [&](const std::string& n) { return SameName(n, last); })) break;
    if (!RemoveTrailingSection(last, &ignored)) break;
    ++removed;
  }
  if (removed) UpdateChecksum();
  return removed;
}

PeEditResult PeSectionEditor::SetSection(const std::string& name, const std::vector<uint8_t>& data) {
  if (status_.code != kPeOk) return status_;
  // Allowed characters run from 0x21 to 0x7e, so space and control characters are refused.
  if (name.empty() || name.size() > 8 ||
      !std::all_of(name.begin(), name.end(), [](char c) { return c > 0x20 && c < 0x7f; }))
    return Fail(kPeBadName, "section names are 1 to 8 printable ASCII characters");
  // Signed images are refused before any byte changes.
  if (is_signed())
    return Fail(kPeSigned, "the image is signed; adding a section would break the signature "
                           "(strip it, then sign the result again)");

  // A section of this name from an earlier customisation is replaced. Sections added
  // after it (another customisation section) are removed first and then re-added by the
  // caller, so only trailing sections are ever touched.
  PeEditResult error;
  // The error is set only when a section of this name exists but is not last; a name that is not
  // present is not an error.
  RemoveTrailingSection(name, &error);
  if (error.code != kPeOk) return error;

  const size_t new_header = section_table_ + sections_.size() * kSectionHeaderSize;
  // The new header must end before the earliest raw data of any section, or before SizeOfHeaders
  // if that is lower. The slot must also still be all zero.
  uint64_t first_raw = size_of_headers_;
  for (const Section& s : sections_)
    if (s.raw_size && s.raw_offset) first_raw = std::min<uint64_t>(first_raw, s.raw_offset);
  if (new_header + kSectionHeaderSize > first_raw ||
      !std::all_of(image_.begin() + static_cast<std::ptrdiff_t>(new_header),
                   image_.begin() + static_cast<std::ptrdiff_t>(new_header + kSectionHeaderSize),
                   [](uint8_t b) { return b == 0; }))
    return Fail(kPeNoRoom, "no room for another section header in the image's headers");

  // The new section's address is the highest aligned end of any section, using its raw size when
  // its virtual size is zero. With 0x1000 alignment, a last section at 0x5000 of size 0x1234 gives
  // 0x7000.
  uint64_t next_va = AlignUp(size_of_headers_, section_alignment_);
  for (const Section& s : sections_) {
    const uint32_t extent = s.virtual_size ? s.virtual_size : s.raw_size;
    next_va = std::max<uint64_t>(next_va, AlignUp(uint64_t{s.virtual_address} + extent, section_alignment_));
  }
  // Raw data goes at the end of the file, rounded up to FileAlignment, and its size is rounded
  // too. A 0x6123-byte file with 0x200 alignment puts 300 bytes of data at 0x6200, with a raw size
  // of 0x200.
  const uint32_t raw_offset = AlignUp(image_.size(), file_alignment_);
  const uint32_t raw_size = AlignUp(data.size(), file_alignment_);
  if (next_va + data.size() > 0xffffffffull || uint64_t{raw_offset} + raw_size > 0xffffffffull)
    return Fail(kPeNoRoom, "the image would grow past 4 GiB");

  image_.resize(raw_offset, 0);
  image_.insert(image_.end(), data.begin(), data.end());
  image_.resize(uint64_t{raw_offset} + raw_size, 0);

  // The pointer is taken only after the resizes, because growing image_ can move its storage.
  uint8_t* h = &image_[new_header];
  std::fill_n(h, kSectionHeaderSize, 0);
  std::copy(name.begin(), name.end(), h);
  // VirtualSize records the exact data size, while SizeOfRawData is the aligned size.
  Write32(new_header + 8, static_cast<uint32_t>(data.size()));
  Write32(new_header + 12, static_cast<uint32_t>(next_va));
  Write32(new_header + 16, raw_size);
  Write32(new_header + 20, raw_offset);
  Write32(new_header + 36, kDataSectionCharacteristics);
  sections_.push_back(Section{name, static_cast<uint32_t>(data.size()), static_cast<uint32_t>(next_va),
                              raw_size, raw_offset, kDataSectionCharacteristics, new_header});
  Write16(coff_ + 2, static_cast<uint16_t>(sections_.size()));
  Write32(optional_ + 56, AlignUp(next_va + data.size(), section_alignment_));  // SizeOfImage
  UpdateChecksum();
  return {};
}

// The image checksum: 16-bit one's-complement style sum of the file with the checksum
// field taken as zero, plus the file length.
void PeSectionEditor::UpdateChecksum() {
  // The CheckSum field is zeroed first so that its old value does not enter the sum.
  const size_t field = optional_ + 64;
  Write32(field, 0);
  uint64_t sum = 0;
  const size_t n = image_.size();
  // Sums the file as little-endian 16-bit words, folding the carry back in at each step. An odd
  // final byte is added as a low byte.
  for (size_t i = 0; i + 1 < n; i += 2) {
    sum += static_cast<uint32_t>(image_[i] | image_[i + 1] << 8);
    sum = (sum & 0xffff) + (sum >> 16);
  }
  if (n & 1) {
    sum += image_[n - 1];
    sum = (sum & 0xffff) + (sum >> 16);
  }
  sum = (sum & 0xffff) + (sum >> 16);
  // After the final fold the sum fits in 16 bits, and the file length is added to it.
  Write32(field, static_cast<uint32_t>(sum + n));
}

}  // namespace qxa_cust
