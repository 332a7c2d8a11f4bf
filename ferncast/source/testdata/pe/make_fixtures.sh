#!/usr/bin/env bash
# Makes the small Windows images that the file and version tests read, for both bitnesses:
#   sec64.exe / sec32.exe   extra sections "qxa.ini" (text) and "QXA.BG" (binary, padded raw data)
#   res64.exe / res32.exe   resources PNG 135, CERT 151, an empty RCDATA 7 and a VERSIONINFO (0x409)
#   ver407.exe              a VERSIONINFO in language 0x407 only
# The images are committed beside this script; rerun it after changing it. The output is
# byte-for-byte stable (no time stamps), so a rerun with the same binutils changes nothing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

cat > entry.c <<'C'
int entry(void) { return 0; }
C

# Section payloads. The text is not a multiple of the file alignment, so the raw data of its
# section is zero-padded; the binary payload spans more than one alignment unit.
printf '[Main]\r\nserver=10.0.0.1\r\nport=8080\r\n' > qxa.ini
python3 - <<'PY'
open("qxa.bg", "wb").write(bytes((i * 7 + 3) & 0xFF for i in range(700)))
open("png135.bin", "wb").write(b"\x89PNG\r\n\x1a\n" + bytes(range(200)))
open("cert151.bin", "wb").write(bytes((255 - i) & 0xFF for i in range(955)))
open("empty.bin", "wb").write(b"")
PY

cat > res.rc <<'RC'
LANGUAGE 0x09, 0x01
135 PNG "png135.bin"
151 CERT "cert151.bin"
7 RCDATA "empty.bin"
1 VERSIONINFO
FILEVERSION 1,2,3,4
PRODUCTVERSION 5,6,65535,8
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904b0"
    BEGIN
      VALUE "CompanyName", "Fern Test Works"
      VALUE "ProductName", "Fern Product"
      VALUE "OriginalFilename", "fernres.exe.MUI"
      VALUE "FileDescription", "  Fixture image \t"
      VALUE "InternalName", "fernres"
      VALUE "FileVersion", "1.2.3.4"
      VALUE "Comments", "Made by make_fixtures.sh"
      VALUE "LegalCopyright", "none"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x409, 1200
  END
END
RC

cat > ver407.rc <<'RC'
LANGUAGE 0x07, 0x01
1 VERSIONINFO
FILEVERSION 9,8,7,6
PRODUCTVERSION 9,8,7,6
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040704b0"
    BEGIN
      VALUE "CompanyName", "Farn Werke"
      VALUE "ProductName", "Farnprodukt"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x407, 1200
  END
END
RC

flags=(-Os -nostdlib -nostartfiles -s -Wl,--no-insert-timestamp)
build() { # <triplet> <entry symbol> <output> [objects...]
  local t=$1 e=$2 o=$3
  shift 3
  "$t-gcc-posix" "${flags[@]}" -Wl,-e,"$e" -o "$o" entry.c "$@"
}
# The first free section address after the image's last section.
next_vma() { # <triplet> <image>
  "$1-objdump" -h "$2" | python3 -c '
import sys
end = 0
for line in sys.stdin:
    f = line.split()
    if len(f) > 4 and f[0].isdigit():
        end = max(end, int(f[3], 16) + int(f[2], 16))
print(hex((end + 0xfff) // 0x1000 * 0x1000))'
}
add_sections() { # <triplet> <in> <out>
  local t=$1 in=$2 o=$3 a b
  a=$(next_vma "$t" "$in")
  b=$(printf '0x%x' $((a + 0x1000)))
  "$t-objcopy" --add-section qxa.ini=qxa.ini --set-section-flags qxa.ini=contents,readonly,data \
    --change-section-address qxa.ini="$a" \
    --add-section QXA.BG=qxa.bg --set-section-flags QXA.BG=contents,readonly,data \
    --change-section-address QXA.BG="$b" "$in" "$o"
  # objcopy stamps the current time into the file header and recomputes the checksum:
  # zero both so that reruns give the same bytes.
  python3 - "$o" <<'PATCH'
import struct, sys
p = sys.argv[1]
b = bytearray(open(p, "rb").read())
nt = struct.unpack_from("<I", b, 60)[0]
struct.pack_into("<I", b, nt + 8, 0)
struct.pack_into("<I", b, nt + 24 + 64, 0)
open(p, "wb").write(b)
PATCH
}

for spec in "x86_64-w64-mingw32 entry 64" "i686-w64-mingw32 _entry 32"; do
  read -r t e bits <<<"$spec"
  build "$t" "$e" plain.exe
  add_sections "$t" plain.exe "$out/sec$bits.exe"
  "$t-windres" res.rc -O coff -o res.o
  build "$t" "$e" "$out/res$bits.exe" res.o
done
x86_64-w64-mingw32-windres ver407.rc -O coff -o ver407.o
build x86_64-w64-mingw32 entry "$out/ver407.exe" ver407.o
ls -l "$out"/*.exe
