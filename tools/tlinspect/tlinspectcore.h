// Readable form of a captured RPC byte stream: one block of lines per packet.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Bytes from hex text: pairs of hex digits; anything else (blanks, line ends, colons)
// separates. Returns false for an odd digit count.
bool TLInspectParseHex(std::string_view text, std::vector<uint8_t>& bytes);

// Cuts the stream into packets and describes each; session_key deciphers the sections
// of a session. Returns 0, or -10 when the stream breaks (the text says where); a
// partial packet at the end is reported, not an error.
int TLInspectStream(const std::vector<uint8_t>& stream, const std::string& session_key, std::string& text);
