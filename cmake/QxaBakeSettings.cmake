# Bakes the product settings file into a C++ source: cmake -DIN=<ini> -DOUT=<cpp> -P this.
# Runs at build time, so editing the settings file rebuilds what embeds it.
if(NOT EXISTS "${IN}")
  message(FATAL_ERROR "Product settings file not found: ${IN}")
endif()
file(READ "${IN}" text)
if(NOT text MATCHES "\\[Settings\\]")
  message(FATAL_ERROR "Product settings file has no [Settings] section: ${IN}")
endif()
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
# 32 bytes a line, then every pair of hex digits as one initialiser.
string(REGEX REPLACE "(................................................................)" "\\1\n  "
       hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUT}" "// Generated from ${IN}: do not edit.\n#include <cstddef>\n\n")
file(APPEND "${OUT}" "extern const char kQxaBakedProductSettings[];\n")
file(APPEND "${OUT}" "extern const size_t kQxaBakedProductSettingsSize;\n")
file(APPEND "${OUT}" "const char kQxaBakedProductSettings[] = {\n  ${bytes}0x00};\n")
file(APPEND "${OUT}" "const size_t kQxaBakedProductSettingsSize = ${size};\n")
