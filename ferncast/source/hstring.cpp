/*
 * HString's members, built over one std::u16string. Case-insensitive work runs through LowerUnit,
 * which maps each unit to exactly one unit; lowered copies therefore keep their length, and
 * positions found in them index the original text. ANSI conversion and printing go to
 * hstring_platform, while UTF-8, integers and doubles are converted here. Copy-returning edits
 * copy *this and call their in-place counterpart, and Split is built from ReplaceAll and SplitAny.
 */
#include "hstring.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace {

// Case mapping, identical on every platform: ASCII, Latin-1, Latin Extended-A (paired
// letters), basic Greek and Cyrillic, and full-width Latin letters. Everything else is kept.
char16_t LowerUnit(char16_t c) {
    // Only A-Z move, by 32: 'A' (0x41) becomes 'a' (0x61).
    if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
    // Latin-1 capitals sit 32 below their small forms; 0xD7 lies inside the range but is the
    // multiplication sign.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<char16_t>(c + 32);
    // In this block the capital comes first in each pair and its small form is one above it.
    if (c >= 0x100 && c <= 0x17F) {
        // Pairs start at even code points, except 0x139..0x148 and 0x179..0x17E (odd starts).
        bool oddStart = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        // These units get no partner here, so they are returned before the parity test.
        if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x178 || c == 0x17F) return c;
        // 0x100 is even in an even-start range, so it is upper and becomes 0x101; 0x139 is odd in
        // an odd-start range, so it becomes 0x13A.
        bool upper = oddStart ? (c & 1) != 0 : (c & 1) == 0;
        return upper ? static_cast<char16_t>(c + 1) : c;
    }
    // Greek capitals map 32 up; 0x3A2 is an unassigned gap in the range.
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return static_cast<char16_t>(c + 32);
    if (c >= 0x410 && c <= 0x42F) return static_cast<char16_t>(c + 32);
    // This test follows the 0x410 test, so only 0x400..0x40F reach it; they map 80 up to
    // 0x450..0x45F.
    if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 80);
    if (c >= 0xFF21 && c <= 0xFF3A) return static_cast<char16_t>(c + 32);
    return c;
}

char16_t UpperUnit(char16_t c) {
    if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
    // The inverse of the Latin-1 rule; 0xF7 is the division sign and 0xFF is outside the range, so
    // both are kept.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
    if (c >= 0x100 && c <= 0x17F) {
        if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
        bool oddStart = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        // 0x101 is odd in an even-start range, so it becomes 0x100; 0x13A is even in an odd-start
        // range, so it becomes 0x139.
        bool lower = oddStart ? (c & 1) == 0 : (c & 1) != 0;
        return lower ? static_cast<char16_t>(c - 1) : c;
    }
    if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) return static_cast<char16_t>(c - 32);
    if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 32);
    if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 80);
    if (c >= 0xFF41 && c <= 0xFF5A) return static_cast<char16_t>(c - 32);
    return c;
}

// The length is unchanged, so an index into the result is also an index into s.
std::u16string Lowered(std::u16string_view s) {
    std::u16string r(s);
    for (auto& c : r) c = LowerUnit(c);
    return r;
}

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool IsHexDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Turns npos into -1 and narrows other positions to int.
int ToPos(size_t p) { return p == std::u16string::npos ? -1 : static_cast<int>(p); }

// Widens via unsigned char; it is used only on snprintf output from this file.
HString FromAscii(const char* s) {
    std::u16string r;
    for (; *s; ++s) r.push_back(static_cast<unsigned char>(*s));
    return HString(std::move(r));
}

}  // namespace

// ---- construction ------------------------------------------------------------------------

HString::HString(const char16_t* text) {
    if (text) mstr_ = text;
}

HString::HString(const char16_t* text, size_t count) {
    // Exactly count units are copied, embedded zeros included.
    if (text) mstr_.assign(text, count);
}

HString::HString(char16_t ch) : mstr_(1, ch) {}

HString::HString(const char* ansi) {
    // Both narrow constructors go through FromAnsi, so a failed platform conversion leaves the
    // text empty.
    if (ansi) *this = FromAnsi(ansi);
}

HString::HString(const char* ansi, size_t count) {
    if (ansi) *this = FromAnsi(std::string_view(ansi, count));
}

void HString::AssignSigned(int64_t value) {
    char buf[32];
    // Even INT64_MIN needs only 20 characters and a terminator, so 32 bytes are enough.
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(value));
    *this = FromAscii(buf);
}

void HString::AssignUnsigned(uint64_t value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(value));
    *this = FromAscii(buf);
}

HString::HString(int32_t value, int radix) {
    // With a bad radix the constructor returns at once, leaving the text empty.
    if (radix < 2 || radix > 36) return;
    bool negative = radix == 10 && value < 0;
    // The magnitude comes from unsigned negation, so INT32_MIN gives 0x80000000 and then
    // "-2147483648". In other radices a negative value prints its bit pattern: -1 in radix 16
    // gives "ffffffff".
    uint32_t v = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    std::u16string digits;
    // A do-while loop makes zero give "0"; digits come out least significant first and are
    // reversed at the end.
    do {
        uint32_t d = v % static_cast<uint32_t>(radix);
        digits.push_back(static_cast<char16_t>(d < 10 ? u'0' + d : u'a' + (d - 10)));
        v /= static_cast<uint32_t>(radix);
    } while (v != 0);
    if (negative) digits.push_back(u'-');
    mstr_.assign(digits.rbegin(), digits.rend());
}

HString::HString(double value) {
    // "%lf" of a value near 1e308 needs over 300 characters.
    char buf[400];
    // Above 1e60 in magnitude, "%e" keeps the output short.
    const char* format = (value > 1e60 || value < -1e60) ? "%e" : "%lf";
    std::snprintf(buf, sizeof buf, format, value);
    *this = FromAscii(buf);
}

HString::HString(bool value) : mstr_(value ? u"true" : u"false") {}

HString::HString(const std::vector<HString>& items) { *this = Join(items, HString(u"|")); }

HString HString::Join(const std::vector<HString>& items, const HString& separator) {
    HString r;
    for (size_t i = 0; i < items.size(); ++i) {
        // The separator goes before every item but the first: {"a","b"} gives "a|b", and an empty
        // list gives empty text.
        if (i) r.mstr_ += separator.mstr_;
        r.mstr_ += items[i].mstr_;
    }
    return r;
}

// Decodes one- to three-byte forms; at the first bad or truncated sequence it stops and keeps what
// was decoded so far.
HString HString::FromUtf8(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    size_t i = 0;
    const size_t n = utf8.size();
    while (i < n) {
        unsigned b0 = static_cast<unsigned char>(utf8[i]);
        if (b0 < 0x80) {
            out.push_back(static_cast<char16_t>(b0));
            i += 1;
        } else if (b0 >= 0xC0 && b0 < 0xE0) {
            // The lead byte needs one more byte; at the end of input the text is treated as
            // truncated.
            if (i + 1 >= n) break;
            unsigned b1 = static_cast<unsigned char>(utf8[i + 1]);
            if ((b1 & 0xC0) != 0x80) break;
            // C3 A9 gives (3 << 6) | 0x29 = 0xE9.
            unsigned cp = ((b0 & 0x1F) << 6) | (b1 & 0x3F);
            // A two-byte form of a value below 0x80, such as C1 81, is rejected.
            if (cp < 0x80) break;  // over-long
            out.push_back(static_cast<char16_t>(cp));
            i += 2;
        } else if (b0 >= 0xE0 && b0 < 0xF0) {
            if (i + 2 >= n) break;
            unsigned b1 = static_cast<unsigned char>(utf8[i + 1]);
            unsigned b2 = static_cast<unsigned char>(utf8[i + 2]);
            if ((b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80) break;
            unsigned cp = ((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F);
            if (cp < 0x800) break;  // over-long
            out.push_back(static_cast<char16_t>(cp));
            i += 3;
        } else {
            // Four-byte forms would need surrogate pairs; decoding ends there.
            break;  // continuation byte as lead, or four-byte and longer forms
        }
    }
    return HString(std::move(out));
}

HString HString::FromAnsi(std::string_view ansi) {
    std::u16string out;
    // When the platform conversion fails, any partial output is thrown away.
    if (!hstring_platform::AnsiToUtf16(ansi, out)) out.clear();
    return HString(std::move(out));
}

HString HString::FromBytes(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    // The unsigned char cast maps bytes 0x80..0xFF to units 0x0080..0x00FF instead of
    // sign-extending them.
    for (char b : bytes) out.push_back(static_cast<unsigned char>(b));
    return HString(std::move(out));
}

// ---- conversion from HString --------------------------------------------------------------

std::string HString::ToAnsi() const {
    std::string out;
    if (!hstring_platform::Utf16ToAnsi(mstr_, out)) out.clear();
    return out;
}

std::string HString::ToUtf8() const {
    std::string out;
    // Three bytes is the most a single unit can need.
    out.reserve(mstr_.size() * 3);
    for (char16_t u : mstr_) {
        unsigned c = u;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            // 0xE9 gives C3 A9.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::string HString::ToLowBytes() const {
    std::string out;
    out.reserve(mstr_.size());
    // Only the low byte is kept, so only units up to 0xFF round-trip through FromBytes.
    for (char16_t u : mstr_) out.push_back(static_cast<char>(u & 0xFF));
    return out;
}

int64_t HString::ToInt64() const {
    size_t i = 0;
    // The next loop skips blanks and \t through \r (tab, LF, VT, FF, CR).
    const size_t n = mstr_.size();
    while (i < n && (mstr_[i] == u' ' || (mstr_[i] >= u'\t' && mstr_[i] <= u'\r'))) ++i;
    bool negative = false;
    if (i < n && (mstr_[i] == u'-' || mstr_[i] == u'+')) negative = mstr_[i++] == u'-';
    uint64_t v = 0;
    // Negative limits are one larger, so the magnitude of INT64_MIN still fits in uint64_t.
    const uint64_t limit = negative ? static_cast<uint64_t>(INT64_MAX) + 1 : static_cast<uint64_t>(INT64_MAX);
    bool overflow = false;
    for (; i < n && mstr_[i] >= u'0' && mstr_[i] <= u'9'; ++i) {
        unsigned d = mstr_[i] - u'0';
        // The test v > (limit - d) / 10 detects overflow before multiplying. "9223372036854775808"
        // reaches v = 922337203685477580 at d = 8, which exceeds 922337203685477579, so the result
        // is INT64_MAX. Once overflow is set, the remaining digits are read but ignored.
        if (v > (limit - d) / 10) overflow = true;
        if (!overflow) v = v * 10 + d;
    }
    if (overflow) return negative ? INT64_MIN : INT64_MAX;
    // v equals limit only for INT64_MIN, whose negation as int64_t would overflow.
    if (negative) return v == limit ? INT64_MIN : -static_cast<int64_t>(v);
    return static_cast<int64_t>(v);
}

int HString::ToInt() const {
    int64_t v = ToInt64();
    // "3000000000" gives INT_MAX.
    return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

// ---- tests ---------------------------------------------------------------------------------

bool HString::IsDigits() const {
    // all_of returns true for empty text.
    return std::all_of(mstr_.begin(), mstr_.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

bool HString::IsIPv4() const {
    if (mstr_.empty() || mstr_.front() == u'.' || mstr_.back() == u'.') return false;
    int dots = 0, digits = 0;
    for (char16_t c : mstr_) {
        if (c == u'.') ++dots;
        else if (c >= u'0' && c <= u'9') ++digits;
        else return false;
    }
    return dots == 3 && digits >= 4;
}

bool HString::IsIPv6() const {
    // run counts colons in a row, and group counts hex digits since the last colon.
    int colons = 0, run = 0, group = 0;
    bool anyDigit = false;
    for (char16_t c : mstr_) {
        if (c == u':') {
            ++colons;
            group = 0;
            if (++run > 2) return false;
        } else if (IsHexDigit(c)) {
            anyDigit = true;
            run = 0;
            if (++group > 4) return false;
        } else {
            return false;
        }
    }
    // "::1" has 2 colons and a digit, so it passes; "::" has no digit, so it fails.
    return anyDigit && colons >= 2 && colons <= 7;
}

bool HString::IsIP() const { return IsIPv4() || IsIPv6(); }

// ---- searches ------------------------------------------------------------------------------

int HString::Find(const HString& what, int from) const {
    // A negative from counts as 0; from may equal the size, so an empty what is found at the end.
    if (from < 0) from = 0;
    if (static_cast<size_t>(from) > mstr_.size()) return -1;
    return ToPos(mstr_.find(what.mstr_, static_cast<size_t>(from)));
}

int HString::Find(char16_t ch, int from) const {
    if (from < 0) from = 0;
    // A single unit cannot start at the size, so that case returns -1 at once.
    if (static_cast<size_t>(from) >= mstr_.size()) return -1;
    return ToPos(mstr_.find(ch, static_cast<size_t>(from)));
}

int HString::FindLast(const HString& what) const { return ToPos(mstr_.rfind(what.mstr_)); }

int HString::FindLast(char16_t ch) const { return ToPos(mstr_.rfind(ch)); }

int HString::FindNoCase(const HString& what, int from) const {
    if (from < 0) from = 0;
    if (static_cast<size_t>(from) > mstr_.size()) return -1;
    // Both sides are lowered and keep their lengths, so the hit index is valid in the original
    // text.
    return ToPos(Lowered(mstr_).find(Lowered(what.mstr_), static_cast<size_t>(from)));
}

bool HString::StartsWith(const HString& prefix, bool ignoreCase) const {
    if (prefix.mstr_.size() > mstr_.size()) return false;
    // The head, as long as the prefix, is copied and compared by Equals, which handles case.
    return HString(view().substr(0, prefix.mstr_.size())).Equals(prefix, ignoreCase);
}

bool HString::EndsWith(const HString& suffix, bool ignoreCase) const {
    if (suffix.mstr_.size() > mstr_.size()) return false;
    return HString(view().substr(mstr_.size() - suffix.mstr_.size())).Equals(suffix, ignoreCase);
}

bool HString::Equals(const HString& other, bool ignoreCase) const {
    // Case mapping keeps lengths, so texts of different lengths never match either way.
    if (mstr_.size() != other.mstr_.size()) return false;
    if (!ignoreCase) return mstr_ == other.mstr_;
    for (size_t i = 0; i < mstr_.size(); ++i)
        if (LowerUnit(mstr_[i]) != LowerUnit(other.mstr_[i])) return false;
    return true;
}

bool HString::Contains(const HString& what, bool ignoreCase) const {
    return (ignoreCase ? FindNoCase(what) : Find(what)) >= 0;
}

bool HString::MatchWildcard(const HString& pattern) const {
    // A quick exit for equal texts, including patterns whose "?" or "*" appear literally.
    if (Equals(pattern, true)) return true;
    const std::u16string t = Lowered(mstr_);
    const std::u16string p = Lowered(pattern.mstr_);
    // Greedy matching with back-tracking to the last "*": linear in practice, never recursive.
    size_t ti = 0, pi = 0, starP = std::u16string::npos, starT = 0;
    while (ti < t.size()) {
        // "?" matches any single unit.
        if (pi < p.size() && (p[pi] == u'?' || p[pi] == t[ti])) {
            ++ti;
            ++pi;
        } else if (pi < p.size() && p[pi] == u'*') {
            // The star first tries an empty run; its pattern position and text position are saved
            // for back-tracking.
            starP = pi++;
            starT = ti;
        } else if (starP != std::u16string::npos) {
            // After a mismatch the star takes one more text unit. "a*c" against "abbc" retries at
            // b, b, then matches c.
            pi = starP + 1;
            ti = ++starT;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == u'*') ++pi;
    // Trailing stars match an empty run, so "ab*" matches "ab".
    return pi == p.size();
}

// ---- edits returning a new text ------------------------------------------------------------

const HString& HString::Blanks() {
    // Built once, on the first call.
    static const HString blanks(u" \t\r\n");
    return blanks;
}

HString HString::Stripped(const HString& set) const {
    HString r(*this);
    r.Strip(set);
    return r;
}

HString HString::Left(int n) const {
    if (n <= 0) return HString();
    // substr clamps the count, so n past the end returns the whole text.
    return HString(mstr_.substr(0, static_cast<size_t>(n)));
}

HString HString::Right(int n) const {
    if (n <= 0) return HString();
    if (static_cast<size_t>(n) >= mstr_.size()) return *this;
    return HString(mstr_.substr(mstr_.size() - static_cast<size_t>(n)));
}

HString HString::Mid(int pos, int len) const {
    // pos at or past the end gives empty text, since substr would throw when pos is greater than
    // the size.
    if (pos < 0 || static_cast<size_t>(pos) >= mstr_.size()) return HString();
    if (len < 0) return HString(mstr_.substr(static_cast<size_t>(pos)));
    return HString(mstr_.substr(static_cast<size_t>(pos), static_cast<size_t>(len)));
}

HString HString::WithoutLast(int n) const {
    HString r(*this);
    r.RemoveLast(n);
    return r;
}

HString HString::ToUpper() const {
    HString r(*this);
    r.MakeUpper();
    return r;
}

HString HString::ToLower() const {
    HString r(*this);
    r.MakeLower();
    return r;
}

HString HString::Replaced(const HString& what, const HString& with, bool ignoreCase) const {
    HString r(*this);
    r.ReplaceAll(what, with, ignoreCase);
    return r;
}

HString HString::Quoted() const { return HString(u"\"" + mstr_ + u"\""); }

HString HString::WithTrailingSeparator() const {
    HString r(*this);
    r.EnsureTrailingSeparator();
    return r;
}

HString HString::WithoutTrailingSeparator() const {
    HString r(*this);
    r.RemoveTrailingSeparator();
    return r;
}

// ---- edits in place ------------------------------------------------------------------------

HString& HString::Strip(const HString& set) {
    // With an empty set nothing is stripped; a text made only of set units becomes empty.
    size_t b = mstr_.find_first_not_of(set.mstr_);
    if (b == std::u16string::npos) {
        mstr_.clear();
        return *this;
    }
    size_t e = mstr_.find_last_not_of(set.mstr_);
    mstr_ = mstr_.substr(b, e - b + 1);
    return *this;
}

HString& HString::RemoveLast(int n) {
    if (n <= 0) return *this;
    // n at or above the length empties the text.
    if (static_cast<size_t>(n) >= mstr_.size()) mstr_.clear();
    else mstr_.erase(mstr_.size() - static_cast<size_t>(n));
    return *this;
}

HString& HString::MakeUpper() {
    for (auto& c : mstr_) c = UpperUnit(c);
    return *this;
}

HString& HString::MakeLower() {
    for (auto& c : mstr_) c = LowerUnit(c);
    return *this;
}

int HString::ReplaceAll(const HString& what, const HString& with, bool ignoreCase) {
    // An empty what would match again at the same position forever, so it returns 0 without
    // changes, as do empty text and what equal to with.
    if (mstr_.empty() || what.mstr_.empty() || what.mstr_ == with.mstr_) return 0;
    const std::u16string needle = ignoreCase ? Lowered(what.mstr_) : what.mstr_;
    // Matches are found in the (possibly lowered) copy, but pieces are copied from the original;
    // equal lengths keep the indices aligned.
    std::u16string hay = ignoreCase ? Lowered(mstr_) : mstr_;
    std::u16string out;
    out.reserve(mstr_.size());
    int count = 0;
    size_t pos = 0;
    for (;;) {
        size_t hit = hay.find(needle, pos);
        if (hit == std::u16string::npos) break;
        out.append(mstr_, pos, hit - pos);
        out += with.mstr_;
        // The search resumes after each match, so matches never overlap and inserted text is never
        // rescanned: "aaa" with "aa" replaced by "b" gives "ba" and a count of 1.
        pos = hit + needle.size();
        ++count;
    }
    out.append(mstr_, pos, std::u16string::npos);
    mstr_ = std::move(out);
    return count;
}

HString& HString::EnsureTrailingSeparator() {
    // Empty text also gets "\".
    if (mstr_.empty() || !IsSeparator(mstr_.back())) mstr_ += u'\\';
    return *this;
}

// Every trailing separator goes: "C:\/" becomes "C:".
HString& HString::RemoveTrailingSeparator() {
    while (!mstr_.empty() && IsSeparator(mstr_.back())) mstr_.pop_back();
    return *this;
}

HString& HString::Append(const HString& text) {
    mstr_ += text.mstr_;
    return *this;
}

HString& HString::Append(char16_t ch) {
    mstr_ += ch;
    return *this;
}

// ---- splits --------------------------------------------------------------------------------

std::vector<HString> HString::Split(const HString& separator) const {
    if (mstr_.empty()) return {};
    if (separator.mstr_.empty()) return {*this};
    HString marked(*this);
    // Each separator is marked with unit 1 and the text is split on that single unit: "a::b::"
    // with "::" becomes "a\1b\1", giving {"a","b"}.
    marked.ReplaceAll(separator, HString(char16_t{1}));
    return marked.SplitAny(HString(char16_t{1}));
}

std::vector<HString> HString::SplitAny(const HString& set) const {
    std::vector<HString> pieces;
    if (mstr_.empty()) return pieces;
    size_t start = 0;
    for (;;) {
        size_t hit = mstr_.find_first_of(set.mstr_, start);
        if (hit == std::u16string::npos) break;
        // Adjacent set units give empty pieces.
        pieces.emplace_back(mstr_.substr(start, hit - start));
        start = hit + 1;
    }
    // "a," gives {"a"}, "," gives {""} and "abc" gives {"abc"}.
    if (start < mstr_.size() || pieces.empty()) pieces.emplace_back(mstr_.substr(start));
    return pieces;
}

std::vector<HString> HString::SplitAnyStripped(const HString& set) const {
    std::vector<HString> pieces;
    for (auto& piece : SplitAny(set)) {
        // Stripped with the default Blanks set.
        piece.Strip();
        if (!piece.IsEmpty()) pieces.push_back(std::move(piece));
    }
    return pieces;
}

// ---- path pieces ---------------------------------------------------------------------------

HString HString::FileName() const {
    // The last "\" or "/" counts, whichever comes later.
    size_t p = mstr_.find_last_of(u"\\/");
    return p == std::u16string::npos ? *this : HString(mstr_.substr(p + 1));
}

HString HString::Folder() const {
    size_t p = mstr_.find_last_of(u"\\/");
    return p == std::u16string::npos ? HString() : HString(mstr_.substr(0, p));
}

HString HString::FolderWithSeparator() const {
    size_t p = mstr_.find_last_of(u"\\/");
    return p == std::u16string::npos ? HString() : HString(mstr_.substr(0, p + 1));
}

HString HString::Stem() const {
    HString name = FileName();
    int dot = name.FindLast(u'.');
    // "a.tar.gz" gives "a.tar", and ".profile" gives empty text.
    return dot < 0 ? name : name.Left(dot);
}

// ---- version numbers -----------------------------------------------------------------------

std::vector<int64_t> HString::ParseVersion(const HString& text) {
    // Trailing zero parts are dropped at the end, so "1.2.0" and "1.2" both give {1,2} and compare
    // equal.
    std::vector<int64_t> parts;
    if (text.IsEmpty()) return parts;
    size_t start = 0;
    for (;;) {
        size_t hit = text.mstr_.find_first_of(u".,", start);
        HString piece(text.mstr_.substr(start, hit == std::u16string::npos ? std::u16string::npos : hit - start));
        // Each piece is stripped and read by ToInt64, so a piece without leading digits counts as
        // 0.
        parts.push_back(piece.Stripped().ToInt64());
        if (hit == std::u16string::npos) break;
        start = hit + 1;
    }
    while (!parts.empty() && parts.back() == 0) parts.pop_back();
    return parts;
}

int HString::CompareVersions(const std::vector<int64_t>& a, const std::vector<int64_t>& b) {
    size_t n = std::min(a.size(), b.size());
    // The first differing part decides; if none differs, the longer list is greater: {1,2,1} is
    // greater than {1,2}.
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
    if (a.size() == b.size()) return 0;
    return a.size() > b.size() ? 1 : -1;
}

int HString::CompareVersions(const HString& a, const HString& b) {
    return CompareVersions(ParseVersion(a), ParseVersion(b));
}

// ---- IPv6 ----------------------------------------------------------------------------------

HString HString::FromIPv6Bytes(const uint8_t* bytes16) {
    static const char16_t hex[] = u"0123456789abcdef";
    std::u16string out;
    for (int g = 0; g < 8; ++g) {
        if (g) out += u':';
        // A null pointer gives zero bytes, so the result is eight "00"-pair groups.
        unsigned hi = bytes16 ? bytes16[2 * g] : 0, lo = bytes16 ? bytes16[2 * g + 1] : 0;
        out += hex[hi >> 4];
        out += hex[hi & 15];
        out += hex[lo >> 4];
        out += hex[lo & 15];
    }
    return HString(std::move(out));
}

HString HString::NormalizedIPv6() const {
    HString lower = ToLower();
    // Non-IPv6 text comes back lowered and otherwise unchanged.
    if (!IsIPv6()) return lower;
    int gap = lower.Find(HString(u"::"));
    std::vector<HString> head, tail;
    if (gap >= 0) {
        if (lower.Find(HString(u"::"), gap + 1) >= 0) return lower;  // two "::" are ambiguous
        // Mid gives empty text when "::" ends the text, and Left gives empty text when it starts
        // it.
        HString left = lower.Left(gap), right = lower.Mid(gap + 2);
        if (!left.IsEmpty()) head = left.SplitAny(HString(u":"));
        if (!right.IsEmpty()) tail = right.SplitAny(HString(u":"));
        // More than 7 explicit groups leave no room for the gap.
        if (head.size() + tail.size() > 7) return lower;
        // "fe80::1" has head {"fe80"} and tail {"1"}; the head grows to 7 with "0000" and the tail
        // is appended, and padding then gives "fe80:0000:0000:0000:0000:0000:0000:0001".
        head.resize(8 - tail.size(), HString(u"0000"));
        head.insert(head.end(), tail.begin(), tail.end());
    } else {
        head = lower.SplitAny(HString(u":"));
        if (head.size() != 8) return lower;
    }
    for (auto& g : head) {
        if (g.IsEmpty()) return lower;  // a lone ":" at either end
        while (g.Length() < 4) g.mstr_.insert(g.mstr_.begin(), u'0');
    }
    return Join(head, HString(u":"));
}

// ---- output --------------------------------------------------------------------------------

void HString::Print() const { hstring_platform::PrintLine(mstr_); }
