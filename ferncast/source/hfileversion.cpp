// Version resources. A block is: length (16-bit, the whole block with its children), value
// length, type (1 text, 0 binary), a zero-terminated UTF-16 key, padding to 4 bytes, the
// value, padding to 4 bytes, then child blocks up to the block's length. The root block
// "VS_VERSION_INFO" holds the 52-byte fixed block as its value; its children are
// "StringFileInfo" (string tables of key/value blocks) and "VarFileInfo".
#include "hfileversion.h"

#include "hfilesys.h"
#include "hpefile.h"

namespace {

constexpr uint32_t kFixedSignature = 0xFEEF04BD;
constexpr size_t kFixedSize = 52;
constexpr size_t kBlockHeader = 6;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) { return static_cast<uint32_t>(Le16(p)) | (static_cast<uint32_t>(Le16(p + 2)) << 16); }
size_t Align4(size_t v) { return (v + 3) & ~static_cast<size_t>(3); }

// One block inside [begin, end) of data; offsets are from the start of the resource, which
// is where the 4-byte alignment counts from.
struct Block {
    size_t mi_start = 0, mi_end = 0;     // the block
    uint16_t mi_value_length = 0, mi_type = 0;
    HString mstr_key;
    size_t mi_value = 0;                 // where the value starts
    size_t mi_children = 0;              // where the children start
};

// False when the block does not fit in [at, limit).
bool ReadBlock(const uint8_t* data, size_t at, size_t limit, Block& b) {
    if (at > limit || limit - at < kBlockHeader) return false;
    const uint16_t length = Le16(data + at);
    if (length < kBlockHeader || length > limit - at) return false;
    b.mi_start = at;
    b.mi_end = at + length;
    b.mi_value_length = Le16(data + at + 2);
    b.mi_type = Le16(data + at + 4);
    std::u16string key;
    size_t p = at + kBlockHeader;
    for (;;) {
        if (p + 2 > b.mi_end) return false;  // the key must end inside the block
        const char16_t c = static_cast<char16_t>(Le16(data + p));
        p += 2;
        if (c == 0) break;
        key += c;
    }
    b.mstr_key = HString(std::move(key));
    b.mi_value = std::min(Align4(p), b.mi_end);
    const size_t value_bytes = b.mi_type == 1 ? static_cast<size_t>(b.mi_value_length) * 2 : b.mi_value_length;
    b.mi_children = std::min(Align4(b.mi_value + std::min(value_bytes, b.mi_end - b.mi_value)), b.mi_end);
    return true;
}

// A text value: units up to the first zero or the end of the block.
HString TextValue(const uint8_t* data, const Block& b) {
    std::u16string text;
    const size_t end = b.mi_type == 1 ? std::min(b.mi_end, b.mi_value + static_cast<size_t>(b.mi_value_length) * 2)
                                      : b.mi_end;
    for (size_t p = b.mi_value; p + 2 <= end; p += 2) {
        const char16_t c = static_cast<char16_t>(Le16(data + p));
        if (c == 0) break;
        text += c;
    }
    return HString(std::move(text));
}

HString Dotted(uint32_t ms, uint32_t ls) {
    const HString dot(u".");
    return HString(ms >> 16) + dot + HString(ms & 0xFFFF) + dot + HString(ls >> 16) + dot + HString(ls & 0xFFFF);
}

}  // namespace

int HFileVersion::ParseBlock(const uint8_t* data, size_t size) {
    if (!data || size < kBlockHeader) return -200;
    Block root;
    if (!ReadBlock(data, 0, size, root)) return -1;
    if (root.mstr_key != HString(u"VS_VERSION_INFO")) return -2;
    if (root.mi_value_length < kFixedSize || root.mi_end - root.mi_value < kFixedSize) return -3;
    const uint8_t* fixed = data + root.mi_value;
    if (Le32(fixed) != kFixedSignature) return -4;
    mstr_file_version = Dotted(Le32(fixed + 8), Le32(fixed + 12));
    mstr_product_version = Dotted(Le32(fixed + 16), Le32(fixed + 20));

    struct Field {
        const char16_t* key;
        HString* target;
    } fields[] = {
        {u"CompanyName", &mstr_company_name},         {u"ProductName", &mstr_product_name},
        {u"OriginalFilename", &mstr_original_filename}, {u"FileDescription", &mstr_file_description},
        {u"InternalName", &mstr_internal_name},       {u"FileVersion", &mstr_file_version_text},
        {u"Comments", &mstr_comments},
    };
    for (size_t at = root.mi_children; at < root.mi_end; ) {
        Block child;
        if (!ReadBlock(data, at, root.mi_end, child)) {
            if (root.mi_end - at < kBlockHeader) break;  // padding at the end of the root
            return -5;
        }
        at = Align4(child.mi_end);
        if (!child.mstr_key.EqualsNoCase(HString(u"StringFileInfo"))) continue;
        Block table;
        if (child.mi_children >= child.mi_end) return 0;  // no string table: nothing more to read
        if (!ReadBlock(data, child.mi_children, child.mi_end, table)) return -6;
        for (size_t p = table.mi_children; p < table.mi_end; ) {
            Block entry;
            if (!ReadBlock(data, p, table.mi_end, entry)) {
                if (table.mi_end - p < kBlockHeader) break;  // padding at the end of the table
                return -7;
            }
            p = Align4(entry.mi_end);
            for (const Field& f : fields) {
                if (entry.mstr_key.EqualsNoCase(HString(f.key))) *f.target = TextValue(data, entry).Stripped();
            }
        }
        if (mstr_original_filename.EndsWith(HString(u".mui"), true)) mstr_original_filename.RemoveLast(4);
        break;
    }
    return 0;
}

int HFileVersion::Read(const HString& exe_path) {
    mb_read = false;
    if (exe_path.IsEmpty()) return -300;
    HPeImage image;
    if (LoadPeImage(exe_path, image) != 0) return -300;
    const HResName type(kResTypeVersion), name(static_cast<uint16_t>(1));
    const uint16_t system = hfilesys::SystemDefaultLanguage();
    uint16_t language = 0;
    if (!image.ChooseLanguage(type, name, {0, system, 0x804, 0x409, system}, language)) return -2;
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    const int found = image.FindResource(type, name, language, data, size);
    if (found == -2) return -3;
    if (found == -3) return -4;
    if (found != 0) return -2;
    if (size == 0) return -6;
    const int parsed = ParseBlock(data, size);
    if (parsed == -200) return -200;
    if (parsed != 0) return parsed - 100;
    mb_read = true;
    return 0;
}
