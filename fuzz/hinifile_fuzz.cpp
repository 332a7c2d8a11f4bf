// INI text of any bytes: load, look up, edit and render without a fault.
#include <cstddef>
#include <cstdint>

#include "hinifile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HIniFile ini;
    ini.mb_auto_save = false;
    ini.mb_trim_values = size > 0 && (data[0] & 1);
    ini.mb_exact_case = size > 0 && (data[0] & 2);
    ini.LoadBytes(data, size);
    HString value;
    int number = 0;
    for (const HIniFile::Record& r : ini.mvt_records) {
        for (const HIniFile::Entry& e : r.mvt_entries) {
            ini.GetString(r.mstr_name, e.mstr_key, value);
            ini.GetInt(r.mstr_name, e.mstr_key, number);
        }
    }
    ini.SetString(HString(u"S"), HString(u"k"), HString(u"v"));
    return 0;
}
