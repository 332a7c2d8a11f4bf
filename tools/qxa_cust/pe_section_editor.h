// Adds named data sections to a Windows executable image (PE32 or PE32+), the way a
// customisation is carried: an ordinary initialised, read-only section after the image's
// own sections, raw data at the end of the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qxa_cust {

struct PeEditResult {
  int code = 0;        // 0 on success, otherwise one of the codes below
  std::string reason;  // one line for people when code != 0
};

// Result codes of the editor.
enum PeEditCode : int {
  kPeOk = 0,
  kPeNotAnImage = -1,       // no MZ/PE marks, unknown optional header, truncated headers
  kPeNoRoom = -2,           // no space for one more section header before the first section's data
  kPeSigned = -3,           // carries an Authenticode signature and stripping was not allowed
  kPeBadLayout = -4,        // a section to replace is not at the end of the image
  kPeBadName = -5,          // section names are 1 to 8 ASCII characters
};

class PeSectionEditor {
 public:
  // Takes a copy of the image and checks its headers; see status().
  explicit PeSectionEditor(std::vector<uint8_t> image);

  const PeEditResult& status() const { return status_; }
  bool is_pe32_plus() const { return pe32_plus_; }
  bool is_signed() const;

  // Removes an existing Authenticode signature (the certificate table at the end of the
  // file). Adding a section would invalidate it anyway.
  PeEditResult StripSignature();

  // Removes sections named in `names` (ignoring case) from the end of the section table,
  // as long as the last section is one of them. Returns how many were removed.
  int RemoveTrailingSections(const std::vector<std::string>& names);

  // Adds a section with `data`, replacing an existing section of that name (compared
  // ignoring case) when it and every section after it are removable trailing data
  // sections. Refuses a signed image unless the signature was stripped first.
  PeEditResult SetSection(const std::string& name, const std::vector<uint8_t>& data);

  // The edited image, with SizeOfImage, NumberOfSections and the checksum brought up to date.
  const std::vector<uint8_t>& image() const { return image_; }

 private:
  struct Section {
    std::string name;
    uint32_t virtual_size, virtual_address, raw_size, raw_offset, characteristics;
    size_t header_offset;
  };

  void Parse();
  bool RemoveTrailingSection(const std::string& name, PeEditResult* error);
  void UpdateChecksum();
  uint32_t Read32(size_t off) const;
  uint16_t Read16(size_t off) const;
  void Write32(size_t off, uint32_t v);
  void Write16(size_t off, uint16_t v);

  std::vector<uint8_t> image_;
  PeEditResult status_;
  bool pe32_plus_ = false;
  size_t coff_ = 0;           // offset of the COFF file header
  size_t optional_ = 0;       // offset of the optional header
  size_t section_table_ = 0;  // offset of the first section header
  uint32_t section_alignment_ = 0, file_alignment_ = 0, size_of_headers_ = 0;
  std::vector<Section> sections_;
};

}  // namespace qxa_cust
