// HIniFile: small text files of "[section]" headers and key=value lines, kept whole in
// memory as an ordered list so that comments and unparsed lines survive a rewrite in their
// places. Not locked: callers that share a file between threads hold their own lock around
// the whole load-edit-save sequence.
//
//   HIniFile ini(path);          // or set mstr_path
//   ini.mb_auto_save = false;    // optional, before the first call
//   ini.Load();
//   ini.GetString(u"Main", u"server", value);
#pragma once

#include <cstdint>
#include <vector>

#include "hstring.h"

class HIniFile {
public:
    // An entry with an empty raw line is a key=value pair; one with a raw line is a comment or
    // other unparsed line inside a section, written back unchanged.
    struct Entry {
        HString mstr_key;
        HString mstr_value;
        HString mstr_raw;
    };
    // A record with an empty raw line is a real section; one with a raw line stands for a
    // line that came before the first section header and is written back alone.
    struct Record {
        HString mstr_name;
        std::vector<Entry> mvt_entries;
        HString mstr_raw;
    };

    HIniFile() = default;
    explicit HIniFile(const HString& path) : mstr_path(path) {}

    // Replaces the records with the file's content: 0, or -1 when the file is missing, empty
    // or unreadable (the object is then empty).
    int Load();
    // Load's work on bytes already in memory (any bytes: the worst gives odd records).
    void LoadBytes(const uint8_t* data, size_t size);
    // 0 and the value of the first matching pair (stripped of blanks, tabs, CR and LF with
    // mb_trim_values), or -1 and an empty value.
    int GetString(const HString& section, const HString& key, HString& value) const;
    // 0 and the value read as a signed decimal number (optional sign, digits up to the first
    // non-digit; 0 without digits) stored as a 32-bit int, or -1 and 0.
    int GetInt(const HString& section, const HString& key, int& value) const;
    // Replaces the first matching pair's value, else appends the pair to the first matching
    // section, else appends a new section with the pair. -100 for an empty section or key,
    // else 0 (also when the automatic save fails).
    int SetString(const HString& section, const HString& key, const HString& value);
    // Writes the records: 0, 253 when the file cannot be created, or the writer's negative
    // code when writing fails. With mb_unicode the file
    // is UTF-16LE with FF FE, else the ANSI code page; lines end in CR LF. A text that the
    // ANSI code page cannot hold is written as UTF-16LE instead (and mb_unicode is set), so
    // that no line is lost.
    int Save();

    // The text-decoding rule of Load: UTF-8 after EF BB BF; UTF-16LE after FF FE and UTF-16BE
    // after FE FF, each up to the first zero unit (both set utf16); otherwise UTF-8 when every
    // byte forms a valid one- to three-byte sequence; otherwise the ANSI code page.
    static HString DecodeText(const uint8_t* data, size_t size, bool& utf16);
    // True when data is valid UTF-8 made only of one- to three-byte sequences, none over-long.
    static bool IsValidUtf8(const uint8_t* data, size_t size);

    bool mb_unicode = false;     // save as UTF-16LE with a byte-order mark; set by Load for UTF-16
    bool mb_exact_case = true;   // section and key names compare exactly (else ignoring case)
    bool mb_trim_values = true;  // values come back without surrounding blanks
    bool mb_auto_save = true;    // every successful SetString rewrites the file at once
    std::vector<Record> mvt_records;
    HString mstr_path;

private:
    bool NameEquals(const HString& a, const HString& b) const {
        return mb_exact_case ? a == b : a.EqualsNoCase(b);
    }
    const Entry* FindPair(const HString& section, const HString& key) const;
};
