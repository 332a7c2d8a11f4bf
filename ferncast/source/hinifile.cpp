/*
 * Loads an INI-style settings file into an ordered list of records and writes it back. Bytes are
 * decoded by byte-order mark, then as UTF-8 when valid, and otherwise through the ANSI code page.
 * The text is cut at CR and LF, and each non-blank line becomes a section header, a key=value
 * entry or a raw line kept verbatim. Lookups and SetString walk the same records, and Save
 * rebuilds the lines in their stored order, as ANSI with CRLF or, once UTF-16 is involved, as
 * UTF-16LE with a byte-order mark.
 */
#include "hinifile.h"

#include "hfile.h"
#include "hfilewriter.h"

namespace {

const HString& BlanksAndTabs() {
    static const HString set(u" \t");
    return set;
}

}  // namespace

// Accepts only one- to three-byte sequences and rejects overlong forms; C0 80, for example,
// decodes to 0, which is below 0x80, and fails. A lead byte from F0 up fails too, so text with
// four-byte characters goes to the ANSI path.
bool HIniFile::IsValidUtf8(const uint8_t* data, size_t size) {
    size_t i = 0;
    while (i < size) {
        const uint8_t b0 = data[i];
        if (b0 < 0x80) {
            i += 1;
        } else if (b0 >= 0xC0 && b0 < 0xE0) {
            if (size - i < 2 || (data[i + 1] & 0xC0) != 0x80) return false;
            if ((((b0 & 0x1Fu) << 6) | (data[i + 1] & 0x3Fu)) < 0x80) return false;
            i += 2;
        } else if (b0 >= 0xE0 && b0 < 0xF0) {
            if (size - i < 3 || (data[i + 1] & 0xC0) != 0x80 || (data[i + 2] & 0xC0) != 0x80) return false;
            if ((((b0 & 0x0Fu) << 12) | ((data[i + 1] & 0x3Fu) << 6) | (data[i + 2] & 0x3Fu)) < 0x800) return false;
            i += 3;
        } else {
            return false;  // a continuation byte as lead, or a lead byte from F0 up
        }
    }
    return true;
}

HString HIniFile::DecodeText(const uint8_t* data, size_t size, bool& utf16) {
    utf16 = false;
    auto utf16_units = [&](bool big_endian) {
        std::u16string text;
        // Starts past the two-byte mark, stops at the first zero unit and drops an odd trailing
        // byte; FF FE 41 00 gives the single unit 0x0041.
        for (size_t i = 2; i + 1 < size; i += 2) {
            const char16_t unit = big_endian ? static_cast<char16_t>((data[i] << 8) | data[i + 1])
                                             : static_cast<char16_t>(data[i] | (data[i + 1] << 8));
            if (unit == 0) break;
            text += unit;
        }
        utf16 = true;
        return HString(std::move(text));
    };
    // A file that is only a byte-order mark counts as that encoding with no text.
    if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
        return HString::FromUtf8(std::string_view(reinterpret_cast<const char*>(data) + 3, size - 3));
    }
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) return utf16_units(false);
    if (size >= 2 && data[0] == 0xFE && data[1] == 0xFF) return utf16_units(true);
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (IsValidUtf8(data, size)) return HString::FromUtf8(bytes);
    HString text = HString::FromAnsi(bytes);
    // A byte sequence the code page rejects still loads, each byte as its own character.
    if (text.IsEmpty() && size > 0) text = HString::FromBytes(bytes);
    return text;
}

int HIniFile::Load() {
    mvt_records.clear();
    std::vector<uint8_t> bytes;
    int64_t length = 0;
    if (HFile::ReadWholeFile(mstr_path, bytes, length) != 0) return -1;
    LoadBytes(bytes.data(), static_cast<size_t>(length));
    return 0;
}

void HIniFile::LoadBytes(const uint8_t* data, size_t size) {
    mvt_records.clear();
    bool utf16 = false;
    const HString text = DecodeText(data, size, utf16);
    // Loading never clears the flag, so a file once read as UTF-16 is saved as UTF-16.
    if (utf16) mb_unicode = true;

    HString current;                // the current section's name; empty before the first header
    std::vector<Entry> pending;
    auto handle = [&](const HString& piece) {
        const HString stripped = piece.Stripped();
        if (stripped.IsEmpty()) return;
        const HString header = stripped.Stripped(BlanksAndTabs());
        // More than two characters are required, so "[]" is not a header and is handled as an
        // ordinary line.
        if (header.Length() > 2 && header[0] == u'[' && header[header.size() - 1] == u']') {
            if (!current.IsEmpty()) mvt_records.push_back(Record{current, std::move(pending), HString()});
            pending.clear();
            current = header.Mid(1, header.Length() - 2);
            return;
        }
        // With trimming off a line keeps its own blanks, so that values keep theirs.
        const HString line = mb_trim_values ? stripped : piece;
        // Leading tabs are always skipped, leading blanks only when trimming; a line that then
        // starts with ';' is a comment and never a pair.
        int i = 0;
        while (i < line.Length() && (line[i] == u'\t' || (mb_trim_values && line[i] == u' '))) ++i;
        bool pair = false;
        Entry entry;
        if (i < line.Length() && line[i] != u';') {
            const int eq = line.Find(u'=', i);
            if (eq >= 0) {
                entry.mstr_key = line.Mid(i, eq - i);
                if (mb_trim_values) entry.mstr_key.Strip();
                entry.mstr_value = line.Mid(eq + 1);
                // A line such as "=x" has an empty key and is kept as a raw line instead.
                pair = !entry.mstr_key.IsEmpty();
            }
        }
        if (!pair) {
            if (current.IsEmpty()) {
                mvt_records.push_back(Record{HString(), {}, line});
            } else {
                pending.push_back(Entry{HString(), HString(), line});
            }
            return;
        }
        pending.push_back(std::move(entry));  // dropped at the first header when no section is open
    };
    int start = 0;
    // The extra pass at i == Length flushes the last line. For "a", CR, LF, "b" the CR ends "a",
    // the LF gives an empty piece that i > start skips, and the end yields "b".
    for (int i = 0; i <= text.Length(); ++i) {
        if (i == text.Length() || text[i] == u'\r' || text[i] == u'\n') {
            if (i > start) handle(text.Mid(start, i - start));
            start = i + 1;
        }
    }
    // The section still open at the end of the text is stored here, since only a new header stores
    // the one before it.
    if (!current.IsEmpty()) mvt_records.push_back(Record{current, std::move(pending), HString()});
}

const HIniFile::Entry* HIniFile::FindPair(const HString& section, const HString& key) const {
    for (const Record& r : mvt_records) {
        if (!r.mstr_raw.IsEmpty() || !NameEquals(r.mstr_name, section)) continue;
        for (const Entry& e : r.mvt_entries) {
            // Raw entries have empty keys and are skipped, and the first matching pair wins when a
            // key appears twice.
            if (e.mstr_raw.IsEmpty() && NameEquals(e.mstr_key, key)) return &e;
        }
    }
    return nullptr;
}

int HIniFile::GetString(const HString& section, const HString& key, HString& value) const {
    value.Clear();
    const Entry* e = FindPair(section, key);
    if (!e) return -1;
    // Values are stored untrimmed at load, so trimming is applied on each read.
    value = mb_trim_values ? e->mstr_value.Stripped() : e->mstr_value;
    return 0;
}

int HIniFile::GetInt(const HString& section, const HString& key, int& value) const {
    value = 0;
    HString text;
    if (GetString(section, key, text) != 0) return -1;
    if (mb_trim_values) text.Strip(BlanksAndTabs());
    // Sign and digits up to the first non-digit; the 64-bit result keeps its low 32 bits.
    value = static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(text.ToInt64())));
    return 0;
}

int HIniFile::SetString(const HString& section, const HString& key, const HString& value) {
    if (section.IsEmpty() || key.IsEmpty()) return -100;
    // FindPair is const, but the entry it returns belongs to this non-const object, so it may be
    // changed here.
    Entry* found = const_cast<Entry*>(FindPair(section, key));
    if (found) {
        found->mstr_value = value;
    } else {
        Record* target = nullptr;
        for (Record& r : mvt_records) {
            if (r.mstr_raw.IsEmpty() && NameEquals(r.mstr_name, section)) {
                target = &r;
                break;
            }
        }
        if (!target) {
            // A section not found is appended at the end, so Save writes it after all existing
            // text.
            mvt_records.push_back(Record{section, {}, HString()});
            target = &mvt_records.back();
        }
        target->mvt_entries.push_back(Entry{key, value, HString()});
    }
    if (mb_auto_save) Save();
    return 0;
}

int HIniFile::Save() {
    std::vector<HString> lines;
    for (const Record& r : mvt_records) {
        if (!r.mstr_raw.IsEmpty()) {
            lines.push_back(r.mstr_raw);
            continue;
        }
        lines.push_back(HString(u"[") + r.mstr_name + HString(u"]"));
        for (const Entry& e : r.mvt_entries) {
            lines.push_back(e.mstr_raw.IsEmpty() ? e.mstr_key + HString(u"=") + e.mstr_value : e.mstr_raw);
        }
    }

    std::string bytes;
    if (!mb_unicode) {
        for (const HString& line : lines) {
            const std::string ansi = line.ToAnsi();
            // Windows puts "?" for what the code page lacks; converting back tells.
            if (HString::FromAnsi(ansi) != line) {
                // The code page cannot hold this line: keep the text whole in UTF-16 instead.
                mb_unicode = true;
                // The ANSI bytes built so far are thrown away, and the flag stays set, so this
                // save and later ones are written whole as UTF-16.
                bytes.clear();
                break;
            }
            bytes += ansi;
            bytes += "\r\n";
        }
    }
    if (mb_unicode) {
        bytes = "\xFF\xFE";
        for (const HString& line : lines) {
            for (char16_t c : line.str()) {
                bytes += static_cast<char>(c & 0xFF);
                bytes += static_cast<char>(c >> 8);
            }
            // The length argument is needed because the literal holds NUL bytes that would
            // otherwise end it right after the CR.
            bytes += std::string("\r\0\n\0", 4);
        }
    }

    HFileWriter writer(HFile::NormalizePath(mstr_path));
    if (writer.Open(false) != 0) return 253;
    // The bytes are empty only for an ANSI save with no records; the file is still opened before 0
    // is returned.
    if (bytes.empty()) return 0;
    // A failed write is reported too: a half-written settings file must not pass as saved.
    return writer.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
}
