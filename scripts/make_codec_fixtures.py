#!/usr/bin/env python3
"""Writes ferncast/source/testdata/codec_fixtures.h: data made by independent tools
for the codec tests.

- SM2: a throw-away key made by `openssl genpkey -algorithm SM2`; messages enciphered
  with `openssl pkeyutl -encrypt` (DER: x, y, SM3 check, masked message), reordered
  into C1 || C2 || C3.
- HZIP2: containers whose stream comes from Python's lzma (raw LZMA1 filter, which
  always writes an end marker), with several property sets.

Run from the repository root: python3 scripts/make_codec_fixtures.py
Also: python3 scripts/make_codec_fixtures.py --check-hzip2 FILE  decodes an HZIP2
container with Python's lzma (to check what our compressor writes).
"""
import lzma
import os
import subprocess
import sys
import tempfile

OUT = os.path.join("ferncast", "source", "testdata", "codec_fixtures.h")


def der_items(der):
    """Top-level SEQUENCE of the SM2 ciphertext: list of (tag, content bytes)."""
    def length(buf, pos):
        first = buf[pos]
        if first < 0x80:
            return first, pos + 1
        n = first & 0x7F
        return int.from_bytes(buf[pos + 1:pos + 1 + n], "big"), pos + 1 + n

    assert der[0] == 0x30
    total, pos = length(der, 1)
    end = pos + total
    items = []
    while pos < end:
        tag = der[pos]
        size, pos = length(der, pos + 1)
        items.append((tag, der[pos:pos + size]))
        pos += size
    return items


def sm2_fixtures(workdir):
    key = os.path.join(workdir, "key.pem")
    pub = os.path.join(workdir, "pub.pem")
    subprocess.run(["openssl", "genpkey", "-algorithm", "SM2", "-out", key], check=True)
    subprocess.run(["openssl", "pkey", "-in", key, "-pubout", "-out", pub], check=True)
    text = subprocess.run(["openssl", "pkey", "-in", key, "-text", "-noout"], check=True,
                          capture_output=True, text=True).stdout
    # "priv:" then hex lines, "pub:" then hex lines.
    sections, current = {}, None
    for line in text.splitlines():
        s = line.strip()
        if s in ("priv:", "pub:"):
            current = s[:-1]
            sections[current] = ""
        elif current and s and all(c in "0123456789abcdef:" for c in s):
            sections[current] += s.replace(":", "")
        else:
            current = None
    priv = sections["priv"][-64:].rjust(64, "0")
    pubkey = sections["pub"]
    messages = [b"abc", b"K7#pQ2_mZ9!vR4xy\0", bytes(range(200)), "会话密钥".encode("utf-8")]
    cases = []
    for m in messages:
        mfile = os.path.join(workdir, "m.bin")
        cfile = os.path.join(workdir, "c.der")
        with open(mfile, "wb") as f:
            f.write(m)
        subprocess.run(["openssl", "pkeyutl", "-encrypt", "-pubin", "-inkey", pub, "-in", mfile, "-out", cfile],
                       check=True)
        with open(cfile, "rb") as f:
            items = der_items(f.read())
        x, y, c3, c2 = (c for _, c in items)
        x = x[-32:].rjust(32, b"\0")  # DER integers may carry a sign byte or be shorter
        y = y[-32:].rjust(32, b"\0")
        assert len(c3) == 32 and c2 != m and len(c2) == len(m)
        cases.append((m, b"\x04" + x + y + c2 + c3))
    return priv, pubkey, cases


def hzip2(original, filt):
    props = lzma._encode_filter_properties(filt)
    comp = lzma.LZMACompressor(format=lzma.FORMAT_RAW, filters=[filt])
    stream = comp.compress(original) + comp.flush()
    return b"HZIP2" + len(original).to_bytes(8, "big") + props + stream


def hzip2_fixtures():
    cases = []
    default = {"id": lzma.FILTER_LZMA1}
    odd = {"id": lzma.FILTER_LZMA1, "lc": 0, "lp": 2, "pb": 0, "dict_size": 1 << 16}
    small = [b"abc", b"The quick brown fox jumps over the lazy dog. " * 40, bytes(range(256)) * 8]
    for data in small:
        cases.append(("bytes", data, hzip2(data, default)))
    cases.append(("bytes", small[1], hzip2(small[1], odd)))
    zeros = bytes(300000)
    cases.append(("zeros", zeros, hzip2(zeros, default)))
    return cases


def c_bytes(b):
    return '"' + "".join("\\x%02x" % c for c in b) + '"'


def c_array(name, b):
    lines = ["static const unsigned char %s[] = {" % name]
    for i in range(0, len(b), 20):
        lines.append("    " + ", ".join("0x%02x" % c for c in b[i:i + 20]) + ",")
    lines.append("};")
    return "\n".join(lines)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--check-hzip2":
        data = open(sys.argv[2], "rb").read()
        assert data[:5] == b"HZIP2", "not an HZIP2 container"
        length = int.from_bytes(data[5:13], "big")
        filt = lzma._decode_filter_properties(lzma.FILTER_LZMA1, data[13:18])
        out = lzma.LZMADecompressor(format=lzma.FORMAT_RAW, filters=[filt]).decompress(data[18:], length)
        print("length %d, decoded %d bytes, md5 %s" % (length, len(out), __import__("hashlib").md5(out).hexdigest()))
        return 0 if len(out) == length else 1

    with tempfile.TemporaryDirectory() as work:
        priv, pub, sm2 = sm2_fixtures(work)
    zips = hzip2_fixtures()
    out = ["// Generated by scripts/make_codec_fixtures.py: do not edit.",
           "#pragma once", "#include <cstddef>", "#include <string_view>", "",
           "namespace codec_fixtures {", "",
           "// SM2 key made by openssl for these tests only.",
           'constexpr std::string_view kSm2PrivateKey = "%s";' % priv,
           'constexpr std::string_view kSm2PublicKeyHex = "%s";' % pub, "",
           "struct Sm2Case { std::string_view message; std::string_view cipher; };",
           "// Ciphertexts as C1 || C2 || C3, from openssl pkeyutl -encrypt.",
           "constexpr Sm2Case kSm2Cases[] = {"]
    for m, c in sm2:
        out.append("    {std::string_view(%s, %d),\n     std::string_view(%s, %d)}," % (c_bytes(m), len(m), c_bytes(c), len(c)))
    out += ["};", ""]
    out += ["struct HZip2Case { const char* kind; std::string_view original; size_t original_size; const unsigned char* container; size_t size; };"]
    for i, (kind, data, container) in enumerate(zips):
        out.append(c_array("kHZip2Container%d" % i, container))
    out.append("// Streams from Python's lzma (raw LZMA1, end marker written). kind \"zeros\": the")
    out.append("// original is original_size zero bytes (original stays empty).")
    out.append("inline const HZip2Case kHZip2Cases[] = {")
    for i, (kind, data, container) in enumerate(zips):
        orig = "std::string_view()" if kind == "zeros" else "std::string_view(%s, %d)" % (c_bytes(data), len(data))
        out.append('    {"%s", %s, %d, kHZip2Container%d, sizeof(kHZip2Container%d)},' % (kind, orig, len(data), i, i))
    out += ["};", "", "}  // namespace codec_fixtures", ""]
    with open(OUT, "w") as f:
        f.write("\n".join(out))
    print("wrote", OUT)
    return 0


if __name__ == "__main__":
    sys.exit(main())
