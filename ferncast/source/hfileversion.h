// HFileVersion: the version information of an executable, read from its version resource
// (portable: the resource is found and parsed without the system loader).
#pragma once

#include <cstdint>
#include <vector>

#include "hstring.h"

class HFileVersion {
public:
    // Reads the version resource of exe_path and fills the fields:
    //   0     read
    //   -300  empty path, or an executable that cannot be read as a PE image
    //   -2    no version resource   -3 its data entry cannot be read   -4 its data lies outside
    //         the file              -6 it is empty
    //   -101 to -107  a parse failure (ParseBlock's code minus 100)
    //   -200  the data is no version block at all
    // The language is tried in this order: neutral, the system default language, 0x804, 0x409,
    // then the system default language when offered, otherwise the first offered.
    int Read(const HString& exe_path);

    // Parses the bytes of a version resource into the fields: 0, -200 when they are shorter
    // than a block header, or -1 to -7:
    //   -1 the root block's length runs past the data   -2 its key is not "VS_VERSION_INFO"
    //   -3 the fixed block is shorter than 52 bytes     -4 its signature is not 0xFEEF04BD
    //   -5 a child block of the root is malformed         -6 its first string table is malformed
    //   -7 a string entry is malformed
    int ParseBlock(const uint8_t* data, size_t size);

    HString mstr_file_version;     // "%d.%d.%d.%d" from the fixed block
    HString mstr_product_version;  // likewise
    HString mstr_company_name;
    HString mstr_product_name;
    HString mstr_original_filename;  // without a trailing ".mui"
    HString mstr_file_description;
    HString mstr_internal_name;
    HString mstr_file_version_text;  // the "FileVersion" string
    HString mstr_comments;
    bool mb_read = false;
};
