// PE images read from their bytes: headers, section table, resource directory.
//
// Layout used here (all little-endian):
//   DOS header (64 bytes): "MZ" at 0, the NT headers' offset at 60 (32-bit).
//   NT headers: "PE\0\0", the file header (20 bytes: machine, number of sections at +2,
//   optional header size at +16), then the optional header: magic 0x10B (32-bit) or 0x20B
//   (64-bit); its data directory count sits at +92 / +108 and the directories follow at
//   +96 / +112, 8 bytes each (RVA, size); entry 2 is the resource directory.
//   Section headers (40 bytes): name[8], virtual size +8, virtual address +12, raw size +16,
//   raw offset +20.
//   Resource directory: a 16-byte header with the named and numbered entry counts at +12 and
//   +14, then 8-byte entries (name or id, data); the high bit of a name marks an offset to a
//   counted UTF-16 string, the high bit of data an offset to a subdirectory, else to a
//   16-byte data entry (RVA, size, code page, reserved). Offsets are from the directory start.
#include "hpefile.h"

#include <algorithm>

#include "hfile.h"
#include "hfilereader.h"
#include "hfilesys.h"
#include "hfilewriter.h"

namespace {

constexpr uint32_t kDosHeaderSize = 64;
constexpr uint32_t kNtHeaders32Size = 248;   // signature + file header + 32-bit optional header
constexpr uint32_t kNtHeaders64Size = 264;   // signature + file header + 64-bit optional header
constexpr uint32_t kSectionHeaderSize = 40;
constexpr uint16_t kMagic32 = 0x10B;
constexpr uint16_t kMagic64 = 0x20B;
constexpr int kSectionNameChars = 7;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// True when [offset, offset + length) lies inside size bytes (no overflow).
bool Inside(uint64_t offset, uint64_t length, uint64_t size) { return offset <= size && length <= size - offset; }

// Checks the DOS and NT headers of an image held in bytes: 0 or -4 to -11.
int CheckHeaders(const std::vector<uint8_t>& b, uint32_t& nt_offset, bool& is64) {
    if (b.size() < kDosHeaderSize) return -4;
    if (b[0] != 'M' || b[1] != 'Z') return -5;
    nt_offset = Le32(&b[60]);
    if (nt_offset > b.size()) return -6;
    if (!Inside(nt_offset, kNtHeaders32Size, b.size())) return -7;
    const uint8_t* nt = &b[nt_offset];
    if (nt[0] != 'P' || nt[1] != 'E' || nt[2] != 0 || nt[3] != 0) return -8;
    const uint16_t magic = Le16(nt + 24);
    if (magic != kMagic32 && magic != kMagic64) return -9;
    is64 = magic == kMagic64;
    if (is64 && !Inside(nt_offset, kNtHeaders64Size, b.size())) return -11;
    return 0;
}

HString SectionName(const uint8_t (&field)[8]) {
    size_t n = 0;
    while (n < 8 && field[n] != 0) ++n;
    return HString::FromAnsi(std::string_view(reinterpret_cast<const char*>(field), n));
}

}  // namespace

HResName::HResName(const HString& name) {
    if (name.StartsWith(HString(u"#")) && name.Length() > 1 && name.Mid(1).IsDigits() && name.Length() <= 6) {
        const int64_t v = name.Mid(1).ToInt64();
        if (v <= 0xFFFF) {
            mi_id = static_cast<uint16_t>(v);
            return;
        }
    }
    mb_is_text = true;
    mstr_name = name.ToUpper();
}

int HPeImage::Parse(std::vector<uint8_t> bytes) {
    mvt_bytes = std::move(bytes);
    mvt_sections.clear();
    mi_res_start = mi_res_length = 0;
    uint32_t nt = 0;
    int rc = CheckHeaders(mvt_bytes, nt, mb_64);
    if (rc != 0) return rc;
    const uint8_t* file_header = &mvt_bytes[nt + 4];
    const uint16_t count = Le16(file_header + 2);
    const uint16_t optional_size = Le16(file_header + 16);
    const uint64_t table = static_cast<uint64_t>(nt) + 24 + optional_size;
    if (!Inside(table, static_cast<uint64_t>(count) * kSectionHeaderSize, mvt_bytes.size())) return -12;
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t* h = &mvt_bytes[table + static_cast<uint64_t>(i) * kSectionHeaderSize];
        Section s;
        std::copy(h, h + 8, s.mi_name);
        s.mi_virtual_size = Le32(h + 8);
        s.mi_virtual_address = Le32(h + 12);
        s.mi_raw_size = Le32(h + 16);
        s.mi_raw_offset = Le32(h + 20);
        mvt_sections.push_back(s);
    }

    // The resource directory, when the optional header has room for it and it is present.
    const uint8_t* optional = file_header + 20;
    const uint32_t dir_count_at = mb_64 ? 108 : 92;
    const uint32_t dirs_at = mb_64 ? 112 : 96;
    if (optional_size >= dirs_at + 3 * 8 && Le32(optional + dir_count_at) > 2) {
        const uint32_t rva = Le32(optional + dirs_at + 2 * 8);
        const uint32_t size = Le32(optional + dirs_at + 2 * 8 + 4);
        size_t offset = 0;
        if (rva != 0 && size != 0 && RvaToOffset(rva, 16, offset)) {
            // The directory's offsets may reach anywhere in its section's raw data.
            for (const Section& s : mvt_sections) {
                if (rva >= s.mi_virtual_address && rva - s.mi_virtual_address < s.mi_raw_size) {
                    const uint64_t end = std::min<uint64_t>(static_cast<uint64_t>(s.mi_raw_offset) + s.mi_raw_size,
                                                            mvt_bytes.size());
                    mi_res_start = offset;
                    mi_res_length = static_cast<size_t>(end - offset);
                    break;
                }
            }
        }
    }
    return 0;
}

bool HPeImage::RvaToOffset(uint32_t rva, uint32_t length, size_t& offset) const {
    for (const Section& s : mvt_sections) {
        if (rva < s.mi_virtual_address) continue;
        const uint64_t within = rva - s.mi_virtual_address;
        if (!Inside(within, length, s.mi_raw_size)) continue;
        const uint64_t at = s.mi_raw_offset + within;
        if (!Inside(at, length, mvt_bytes.size())) return false;
        offset = static_cast<size_t>(at);
        return true;
    }
    return false;
}

bool HPeImage::ReadDirectory(uint32_t offset, std::vector<DirEntry>& out) const {
    out.clear();
    if (mi_res_length == 0 || !Inside(offset, 16, mi_res_length)) return false;
    const uint8_t* base = &mvt_bytes[mi_res_start];
    const uint32_t entries = static_cast<uint32_t>(Le16(base + offset + 12)) + Le16(base + offset + 14);
    if (!Inside(static_cast<uint64_t>(offset) + 16, static_cast<uint64_t>(entries) * 8, mi_res_length)) return false;
    for (uint32_t i = 0; i < entries; ++i) {
        const uint8_t* e = base + offset + 16 + i * 8;
        const uint32_t name = Le32(e), data = Le32(e + 4);
        DirEntry d;
        if (name & 0x80000000u) {
            const uint32_t at = name & 0x7FFFFFFFu;
            if (!Inside(at, 2, mi_res_length)) continue;
            const uint16_t units = Le16(base + at);
            if (!Inside(static_cast<uint64_t>(at) + 2, static_cast<uint64_t>(units) * 2, mi_res_length)) continue;
            std::u16string text;
            for (uint16_t k = 0; k < units; ++k) text += static_cast<char16_t>(Le16(base + at + 2 + k * 2));
            d.mb_is_text = true;
            d.mstr_name = HString(std::move(text)).ToUpper();
        } else {
            d.mi_id = static_cast<uint16_t>(name & 0xFFFF);
        }
        d.mb_subdir = (data & 0x80000000u) != 0;
        d.mi_offset = data & 0x7FFFFFFFu;
        out.push_back(std::move(d));
    }
    return true;
}

bool HPeImage::Lookup(const HResName& type, const HResName& name, std::vector<DirEntry>& languages) const {
    languages.clear();
    auto matches = [](const DirEntry& e, const HResName& n) {
        return e.mb_is_text == n.mb_is_text && (n.mb_is_text ? e.mstr_name == n.mstr_name : e.mi_id == n.mi_id);
    };
    std::vector<DirEntry> level;
    if (!ReadDirectory(0, level)) return false;
    // Exactly three levels: type, name, language. A subdirectory entry is required at the
    // first two, so a looping directory cannot be followed further than that.
    for (const HResName* want : {&type, &name}) {
        auto it = std::find_if(level.begin(), level.end(), [&](const DirEntry& e) { return matches(e, *want); });
        if (it == level.end() || !it->mb_subdir) return false;
        const uint32_t next = it->mi_offset;
        if (!ReadDirectory(next, level)) return false;
    }
    for (DirEntry& e : level) {
        if (!e.mb_is_text && !e.mb_subdir) languages.push_back(std::move(e));
    }
    return !languages.empty();
}

std::vector<uint16_t> HPeImage::ResourceLanguages(const HResName& type, const HResName& name) const {
    std::vector<DirEntry> entries;
    std::vector<uint16_t> out;
    if (Lookup(type, name, entries)) {
        for (const DirEntry& e : entries) out.push_back(e.mi_id);
    }
    return out;
}

int HPeImage::FindResource(const HResName& type, const HResName& name, uint16_t language, const uint8_t*& data,
                           uint32_t& size) const {
    data = nullptr;
    size = 0;
    std::vector<DirEntry> entries;
    if (!Lookup(type, name, entries)) return -1;
    auto it = std::find_if(entries.begin(), entries.end(), [&](const DirEntry& e) { return e.mi_id == language; });
    if (it == entries.end()) return -1;
    if (!Inside(it->mi_offset, 16, mi_res_length)) return -2;
    const uint8_t* entry = &mvt_bytes[mi_res_start + it->mi_offset];
    const uint32_t rva = Le32(entry), length = Le32(entry + 4);
    if (length > mvt_bytes.size()) return -3;
    size_t offset = 0;
    if (length > 0 && !RvaToOffset(rva, length, offset)) return -3;
    data = length > 0 ? &mvt_bytes[offset] : nullptr;
    size = length;
    return 0;
}

bool HPeImage::ChooseLanguage(const HResName& type, const HResName& name, const std::vector<uint16_t>& preferred,
                              uint16_t& out) const {
    const std::vector<uint16_t> offered = ResourceLanguages(type, name);
    if (offered.empty()) return false;
    for (uint16_t want : preferred) {
        if (std::find(offered.begin(), offered.end(), want) != offered.end()) {
            out = want;
            return true;
        }
    }
    out = offered.front();
    return true;
}

int LoadPeImage(const HString& exe_path, HPeImage& image) {
    if (exe_path.IsEmpty() || !HFile::Exists(exe_path)) return -100;
    std::vector<uint8_t> bytes;
    int64_t length = 0;
    if (HFile::ReadWholeFile(exe_path, bytes, length) != 0) return -120;
    bytes.resize(static_cast<size_t>(length));
    return image.Parse(std::move(bytes)) == 0 ? 0 : -120;
}

int get_file_from_pe_section(const HString& section_name, const HString& out_path, const HString& exe_path) {
    const HString wanted = section_name.Left(kSectionNameChars);
    const HString output = HFile::NormalizePath(out_path);

    HFileReader reader(exe_path);
    if (reader.Open() != 0) return -1;
    HFileWriter writer(output);
    if (writer.Open(false) != 0) return -3;

    int rc = [&]() -> int {
        // The headers first, read piece by piece, so that a file that is no PE image is
        // refused before it is read whole.
        std::vector<uint8_t> head(kDosHeaderSize);
        if (reader.ReadLarge(head.data(), kDosHeaderSize) != kDosHeaderSize) return -4;
        if (head[0] != 'M' || head[1] != 'Z') return -5;
        const uint32_t nt = Le32(&head[60]);
        if (nt > reader.Size() || reader.Seek(nt) != 0) return -6;
        std::vector<uint8_t> headers(kNtHeaders64Size);
        if (reader.ReadLarge(headers.data(), kNtHeaders32Size) != kNtHeaders32Size) return -7;
        if (headers[0] != 'P' || headers[1] != 'E' || headers[2] != 0 || headers[3] != 0) return -8;
        const uint16_t magic = Le16(&headers[24]);
        if (magic != kMagic32 && magic != kMagic64) return -9;
        if (magic == kMagic64) {
            if (reader.Seek(nt) != 0) return -10;
            if (reader.ReadLarge(headers.data(), kNtHeaders64Size) != kNtHeaders64Size) return -11;
        }

        // Then the whole file.
        std::vector<uint8_t> bytes;
        try {
            bytes.resize(static_cast<size_t>(reader.Size()));
        } catch (const std::exception&) {
            return -13;
        }
        if (reader.Seek(0) != 0 || reader.ReadLarge(bytes.data(), reader.Size()) != reader.Size()) return -13;
        reader.Close();

        HPeImage image;
        const int parsed = image.Parse(std::move(bytes));
        if (parsed != 0) return parsed;

        bool found = false;
        for (const HPeImage::Section& s : image.Sections()) {
            if (!SectionName(s.mi_name).EqualsNoCase(wanted)) continue;
            uint32_t length = s.mi_virtual_size == 0 ? s.mi_raw_size : std::min(s.mi_virtual_size, s.mi_raw_size);
            if (!Inside(s.mi_raw_offset, length, image.Bytes().size())) return -12;
            if (length > 0 && writer.Write(image.Bytes().data() + s.mi_raw_offset, length) != 0) return -15;
            found = true;
        }
        return found ? 0 : 100;
    }();

    reader.Close();
    writer.Close();
    if (rc != 0) HFile::Delete(output);
    return rc;
}

int ExtractResourceToFile(const HString& exe_path, const HResName& resource_id, const HResName& resource_type,
                          const HString& out_path) {
    HPeImage image;
    const int loaded = LoadPeImage(exe_path, image);
    if (loaded != 0) return loaded;
    uint16_t language = 0;
    if (!image.ChooseLanguage(resource_type, resource_id, {0, hfilesys::SystemDefaultLanguage(), 0x409}, language)) {
        return -1;
    }
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    const int found = image.FindResource(resource_type, resource_id, language, data, size);
    if (found != 0) return found;
    if (size == 0) return -6;
    const HString output = HFile::NormalizePath(out_path);
    HFileWriter writer(output);
    if (writer.Open(false) != 0) return -4;
    const int written = writer.Write(data, size);
    writer.Close();
    if (written != 0) {
        HFile::Delete(output);
        return -5;
    }
    return 0;
}
