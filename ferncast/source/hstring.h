// HString: the program's text type. UTF-16 code units (char16_t) in a std::u16string,
// with the conversions, searches, edits and splits the rest of the program relies on.
//
// Literals are u"...". On Windows wstr() hands the text to API calls as const wchar_t*.
//
// Narrow text ("ANSI") is the system ANSI code page on Windows (CP_ACP; encoding uses
// composite-character checking and fails on unmappable characters). On POSIX builds the
// ANSI code page is fixed to ISO-8859-1: each byte is the code unit of the same value, and
// encoding fails (giving empty text) when any code unit is above 0xFF. Both sides give
// empty text on failure. UTF-8 is separate (FromUtf8 / ToUtf8).
//
// Positions are 0-based ints; searches give -1 when nothing is found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

class HString {
public:
    // ---- construction -----------------------------------------------------------------
    HString() = default;                                   // empty text
    HString(const char16_t* text);                         // copied; nullptr gives empty text
    HString(const char16_t* text, size_t count);           // first count units copied
    HString(const std::u16string& text) : mstr_(text) {}   // copied
    HString(std::u16string&& text) : mstr_(std::move(text)) {}  // moved in
    explicit HString(std::u16string_view text) : mstr_(text) {}  // copied
    explicit HString(char16_t ch);                         // one-character text
    explicit HString(const char* ansi);                    // from the ANSI code page; empty on failure
    HString(const char* ansi, size_t count);               // counted ANSI text; empty on failure

    // Integers (int8_t/uint8_t included) print in decimal; signed ones with "-" when negative.
    // Character types are excluded: use HString(char16_t) for one character.
    template <typename T,
              std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> &&
                                   !std::is_same_v<T, char> && !std::is_same_v<T, char16_t> &&
                                   !std::is_same_v<T, char32_t> && !std::is_same_v<T, wchar_t> &&
                                   !std::is_same_v<T, char8_t>,
                               int> = 0>
    explicit HString(T value) {
        if constexpr (std::is_signed_v<T>) AssignSigned(static_cast<int64_t>(value));
        else AssignUnsigned(static_cast<uint64_t>(value));
    }
    HString(int32_t value, int radix);                     // digits in radix 2..36, lower-case letters;
                                                           // "-" only in radix 10, other radices show the
                                                           // value as unsigned 32-bit; bad radix: empty
    explicit HString(double value);                        // "%lf", or "%e" when |value| > 1e60
    explicit HString(bool value);                          // "true" / "false"
    explicit HString(const std::vector<HString>& items);   // items joined with "|"
    HString(char value) = delete;                          // ambiguous: byte or number? say which
    template <typename T>
    HString(const T*) = delete;                            // no other pointer (would become bool)

    static HString FromUtf8(std::string_view utf8);        // decode; stops at the first bad sequence
    static HString FromAnsi(std::string_view ansi);        // ANSI code page; empty on failure
    static HString FromBytes(std::string_view bytes);      // each byte becomes the unit of the same value
    static HString Join(const std::vector<HString>& items, const HString& separator);  // items, separator between

#if defined(_WIN32)
    HString(const wchar_t* text);                          // Windows wide text; nullptr gives empty
    HString(const wchar_t* text, size_t count);            // first count units
    const wchar_t* wstr() const {                          // for Windows API calls (zero-terminated)
        static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wchar_t is 16-bit");
        return reinterpret_cast<const wchar_t*>(mstr_.c_str());
    }
#endif

    HString(const HString&) = default;
    HString(HString&&) noexcept = default;
    HString& operator=(const HString&) = default;
    HString& operator=(HString&&) noexcept = default;
    virtual ~HString() = default;                          // builders derive from HString

    // ---- conversion from HString ------------------------------------------------------
    std::string ToAnsi() const;                            // ANSI code page; empty on failure
    std::string ToUtf8() const;                            // each unit on its own (surrogates as 3 bytes)
    std::string ToLowBytes() const;                        // each unit's low byte
    int64_t ToInt64() const;                               // leading blanks, sign, digits; 0 if none;
                                                           // saturates at the 64-bit limits
    int ToInt() const;                                     // ToInt64 clamped to the int range

    // ---- access -----------------------------------------------------------------------
    const char16_t* c_str() const { return mstr_.c_str(); }  // zero-terminated units
    const std::u16string& str() const { return mstr_; }    // the storage, read-only
    std::u16string& str() { return mstr_; }                // the storage, writable
    std::u16string_view view() const { return mstr_; }     // a view of the units
    int Length() const { return static_cast<int>(mstr_.size()); }  // number of code units
    size_t size() const { return mstr_.size(); }           // number of code units
    bool IsEmpty() const { return mstr_.empty(); }         // no units
    bool empty() const { return mstr_.empty(); }           // no units
    char16_t operator[](size_t i) const { return mstr_[i]; }  // unit at i (unchecked)
    char16_t& operator[](size_t i) { return mstr_[i]; }    // unit at i (unchecked)
    void Clear() { mstr_.clear(); }                        // make empty
    void Reserve(size_t units) { mstr_.reserve(units); }   // capacity hint
    auto begin() const { return mstr_.begin(); }           // iteration over units
    auto end() const { return mstr_.end(); }

    // ---- tests ------------------------------------------------------------------------
    bool IsDigits() const;                                 // all '0'..'9' (true when empty)
    bool IsIPv4() const;                                   // digits and exactly 3 dots, >= 4 digits,
                                                           // no dot at either end
    bool IsIPv6() const;                                   // hex digits and 2..7 colons, <= 4 digits per
                                                           // group, <= 2 colons in a row, not only colons
    bool IsIP() const;                                     // IsIPv4() || IsIPv6()

    // ---- searches (-1 when not found) ---------------------------------------------------
    int Find(const HString& what, int from = 0) const;     // first occurrence at or after from
    int Find(char16_t ch, int from = 0) const;             // first ch at or after from
    int FindLast(const HString& what) const;               // last occurrence
    int FindLast(char16_t ch) const;                       // last ch
    int FindNoCase(const HString& what, int from = 0) const;  // Find with both sides lowered
    bool StartsWith(const HString& prefix, bool ignoreCase = false) const;  // prefix test
    bool EndsWith(const HString& suffix, bool ignoreCase = false) const;    // suffix test
    bool Equals(const HString& other, bool ignoreCase = false) const;       // equality
    bool EqualsNoCase(const HString& other) const { return Equals(other, true); }  // ignoring case
    bool Contains(const HString& what, bool ignoreCase = false) const;      // Find(...) >= 0
    bool MatchWildcard(const HString& pattern) const;      // "?" one unit, "*" any run; ignores case

    // ---- edits returning a new text ----------------------------------------------------
    static const HString& Blanks();                        // the blank set: blank, tab, CR, LF
    HString Stripped(const HString& set = Blanks()) const; // set removed from both ends
    HString Left(int n) const;                             // first n units (all when n >= length)
    HString Right(int n) const;                            // last n units
    HString Mid(int pos, int len = -1) const;              // substring; len -1 = to the end
    HString WithoutLast(int n) const;                      // all but the last n units
    HString ToUpper() const;                               // upper-case copy (see CaseFold note in .cpp)
    HString ToLower() const;                               // lower-case copy
    HString Replaced(const HString& what, const HString& with, bool ignoreCase = false) const;
                                                           // every occurrence replaced
    HString Quoted() const;                                // wrapped in double quotes
    HString WithTrailingSeparator() const;                 // ends in "\" or "/" (adds "\")
    HString WithoutTrailingSeparator() const;              // all trailing "\" and "/" removed

    // ---- edits changing this object (return *this unless said) ------------------------
    HString& Strip(const HString& set = Blanks());         // set removed from both ends
    HString& RemoveLast(int n);                            // drop the last n units
    HString& MakeUpper();                                  // upper-case in place
    HString& MakeLower();                                  // lower-case in place
    int ReplaceAll(const HString& what, const HString& with, bool ignoreCase = false);
                                                           // returns the number of replacements
    HString& EnsureTrailingSeparator();                    // append "\" unless it ends in "\" or "/"
    HString& RemoveTrailingSeparator();                    // remove all trailing "\" and "/"
    HString& Append(const HString& text);                  // append text
    HString& Append(char16_t ch);                          // append one unit

    // ---- splits (an empty text gives an empty list) ------------------------------------
    std::vector<HString> Split(const HString& separator) const;    // at a separator text; empty pieces
                                                                    // kept, an empty last piece dropped
    std::vector<HString> SplitAny(const HString& set) const;       // at any unit of set; pieces as they
                                                                    // are, an empty last piece dropped
                                                                    // unless it is the only piece
    std::vector<HString> SplitAnyStripped(const HString& set) const;  // at any unit of set; each piece
                                                                    // stripped of blanks, empty ones
                                                                    // dropped

    // ---- path pieces (separators "\" and "/") ------------------------------------------
    HString FileName() const;                              // after the last separator
    HString Folder() const;                                // before the last separator ("" if none)
    HString FolderWithSeparator() const;                   // up to and including the last separator
    HString Stem() const;                                  // file name before its last "."

    // ---- version numbers ---------------------------------------------------------------
    static std::vector<int64_t> ParseVersion(const HString& text);  // "1.2,3" -> {1,2,3}; trailing
                                                                    // zero components removed
    static int CompareVersions(const std::vector<int64_t>& a, const std::vector<int64_t>& b);
                                                           // 1 a>b, 0 equal, -1 a<b
    static int CompareVersions(const HString& a, const HString& b);  // parse both, then compare

    // ---- IPv6 --------------------------------------------------------------------------
    static HString FromIPv6Bytes(const uint8_t* bytes16);  // 8 groups of 4 lower-case hex digits;
                                                           // nullptr gives all zero groups
    HString NormalizedIPv6() const;                        // full form of an IPv6 text; a text that
                                                           // is not IPv6 comes back lower-cased

    // ---- output ------------------------------------------------------------------------
    void Print() const;                                    // text and a line end on standard output

    // ---- operators ---------------------------------------------------------------------
    HString& operator+=(const HString& text) { mstr_ += text.mstr_; return *this; }
    HString& operator+=(const char16_t* text) { if (text) mstr_ += text; return *this; }
    HString& operator+=(char16_t ch) { mstr_ += ch; return *this; }
    friend HString operator+(const HString& a, const HString& b) { return HString(a.mstr_ + b.mstr_); }
    friend bool operator==(const HString& a, const HString& b) { return a.mstr_ == b.mstr_; }
    friend bool operator<(const HString& a, const HString& b) { return a.mstr_ < b.mstr_; }
    friend bool operator>(const HString& a, const HString& b) { return b.mstr_ < a.mstr_; }
    friend bool operator<=(const HString& a, const HString& b) { return !(b.mstr_ < a.mstr_); }
    friend bool operator>=(const HString& a, const HString& b) { return !(a.mstr_ < b.mstr_); }

private:
    void AssignSigned(int64_t value);
    void AssignUnsigned(uint64_t value);

    std::u16string mstr_;
};

template <>
struct std::hash<HString> {
    size_t operator()(const HString& s) const noexcept { return std::hash<std::u16string>()(s.str()); }
};

// Platform layer for the ANSI code page (hstring_win.cpp / hstring_posix.cpp).
namespace hstring_platform {
bool AnsiToUtf16(std::string_view ansi, std::u16string& out);   // false on failure
bool Utf16ToAnsi(std::u16string_view text, std::string& out);   // false on failure
void PrintLine(const std::u16string& text);                     // "%ls\n" on standard output
}  // namespace hstring_platform
