// Executable images of any bytes: headers, sections, resources and version blocks are read
// without a read outside the buffer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "hfileversion.h"
#include "hpefile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HPeImage image;
    if (image.Parse(std::vector<uint8_t>(data, data + size)) != 0) return 0;
    const uint8_t* found = nullptr;
    uint32_t length = 0;
    for (const HResName& type : {HResName(kResTypeVersion), HResName(u"PNG"), HResName(kResTypeRcData)}) {
        const HResName name = type.mb_is_text ? HResName(135) : HResName(1);
        for (uint16_t language : image.ResourceLanguages(type, name)) {
            if (image.FindResource(type, name, language, found, length) == 0 && length > 0) {
                HFileVersion version;
                version.ParseBlock(found, length);
            }
        }
    }
    HFileVersion version;
    version.ParseBlock(data, size);  // the bytes as a version block themselves
    return 0;
}
