// Reading Windows executables (PE images) from their bytes, without the system loader, on
// every platform and for 32-bit and 64-bit images alike: named sections, the resource
// directory, and the two extractors that copy a section or a resource into a file.
//
// Every offset, count and size read from an image is checked against the bytes present
// before it is used; a damaged image gives a result code, never a read outside the buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "hstring.h"

// Writes the data of the named section of the executable exe_path to out_path.
//   0    the section was found and written
//   100  no section of that name
//   -1   the executable cannot be opened
//   -3   the output file cannot be created
//   -4   the DOS header cannot be read           -5  its "MZ" mark is wrong
//   -6   the new-header offset lies past the end -7  the NT headers cannot be read
//   -8   the "PE\0\0" mark is wrong              -9  the optional header magic is neither
//                                                    0x10B (32-bit) nor 0x20B (64-bit)
//   -10  the 64-bit headers cannot be reached    -11 the 64-bit headers cannot be read
//   -12  the section table, or the data of a matching section, lies outside the file
//   -13  the executable cannot be read into memory
//   -15  writing the output failed
// The name is cut to its first 7 characters and compared with each section's name field
// (ANSI text up to its first zero byte) ignoring case; every matching section is written in
// table order. A section contributes its virtual size in bytes from its raw data (its raw
// size when the virtual size is 0, and never more than the raw size, so the file alignment's
// zero padding is not copied). On any non-zero result the output file is deleted.
int get_file_from_pe_section(const HString& section_name, const HString& out_path, const HString& exe_path);

// A resource type or name: a number, or a text ("#123" is read as the number 123).
struct HResName {
    HResName(uint16_t id) : mi_id(id) {}  // NOLINT: numbers name resources as often as texts do
    HResName(const HString& name);
    HResName(const char16_t* name) : HResName(HString(name)) {}

    bool mb_is_text = false;
    uint16_t mi_id = 0;
    HString mstr_name;  // upper-cased, as resource compilers store names
};

// Well-known resource types.
inline constexpr uint16_t kResTypeRcData = 10;
inline constexpr uint16_t kResTypeVersion = 16;

// An executable's bytes with its headers and resource directory made sense of.
class HPeImage {
public:
    // Takes the whole file. 0, or the negative codes of get_file_from_pe_section (-4 to -12).
    int Parse(std::vector<uint8_t> bytes);

    struct Section {
        uint8_t mi_name[8] = {};  // the name field as stored
        uint32_t mi_virtual_size = 0;
        uint32_t mi_virtual_address = 0;
        uint32_t mi_raw_size = 0;
        uint32_t mi_raw_offset = 0;
    };
    const std::vector<Section>& Sections() const { return mvt_sections; }
    bool Is64() const { return mb_64; }
    const std::vector<uint8_t>& Bytes() const { return mvt_bytes; }

    // The languages in which a resource exists, in directory order. Empty when the image has
    // no such resource or no readable resource directory.
    std::vector<uint16_t> ResourceLanguages(const HResName& type, const HResName& name) const;

    // The bytes of one resource in one language:
    //   0   found; data and size set (size may be 0)
    //   -1  no such resource (or no resource directory)
    //   -2  its data entry cannot be read
    //   -3  its data lies outside the image (or is larger than the file)
    int FindResource(const HResName& type, const HResName& name, uint16_t language, const uint8_t*& data,
                     uint32_t& size) const;

    // Picks a language for a resource: the first of preferred that the resource offers, else
    // the first language it offers. False when the resource does not exist.
    bool ChooseLanguage(const HResName& type, const HResName& name, const std::vector<uint16_t>& preferred,
                        uint16_t& out) const;

    // Maps an image address (RVA) and a length onto the file: false when any byte of the
    // range is not backed by a section's raw data inside the file.
    bool RvaToOffset(uint32_t rva, uint32_t length, size_t& offset) const;

private:
    struct DirEntry {
        bool mb_is_text = false;
        uint16_t mi_id = 0;
        HString mstr_name;
        bool mb_subdir = false;
        uint32_t mi_offset = 0;  // from the start of the resource directory
    };
    bool ReadDirectory(uint32_t offset, std::vector<DirEntry>& out) const;
    bool Lookup(const HResName& type, const HResName& name, std::vector<DirEntry>& languages) const;

    std::vector<uint8_t> mvt_bytes;
    std::vector<Section> mvt_sections;
    bool mb_64 = false;
    size_t mi_res_start = 0;  // file offset of the resource directory, when mi_res_length > 0
    size_t mi_res_length = 0; // bytes of the resource directory's section from there on
};

// Writes the bytes of one resource of the executable to out_path. The language is the
// neutral one, else the system default language, else 0x409, else the first offered.
//   0 written; -100 the executable does not exist; -120 it cannot be read as a PE image;
//   -1 no such resource; -2 the resource cannot be loaded; -3 its data lies outside the file;
//   -6 the resource is empty; -4 the output cannot be created; -5 writing the output failed.
// On a failure after the output was created, the output is deleted.
int ExtractResourceToFile(const HString& exe_path, const HResName& resource_id, const HResName& resource_type,
                          const HString& out_path);

// Reads the whole executable and parses it: 0, -100 missing, -120 unreadable or not a PE image.
int LoadPeImage(const HString& exe_path, HPeImage& image);
