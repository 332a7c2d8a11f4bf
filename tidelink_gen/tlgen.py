#!/usr/bin/env python3
"""Record and proxy generator of the RPC framework.

Reads the description file (tidelink.tlidl) and writes, into the output folder:
  tlrecords.h / tlrecords.cpp   one struct per record: Reset, Write, Read, Encode,
                                Decode, EncodeFull, ToText, operator==; and a table of
                                every record for tools and fuzzers
  tlproxy.h / tlproxy.cpp       TLCallProxy with one operation per interface method
  tlrecord_samples.h            filled sample values of every record (tests, fuzz seeds,
                                benchmarks)

Usage: tlgen.py DESCRIPTION OUTDIR
"""

import re
import sys
from pathlib import Path

SCALARS = {
    # type: (C++ type, default, write call, read call, text call)
    "i32": ("int32_t", "0", "WriteInt32", "ReadInt32", "TLTextOf(int64_t({v}))"),
    "i64": ("int64_t", "0", "WriteInt64", "ReadInt64", "TLTextOf(int64_t({v}))"),
    "bool": ("bool", "false", "WriteBool", "ReadBool", "TLTextOf(bool({v}))"),
    "byte": ("uint8_t", "0", "WriteByte", "ReadByte", "TLTextOfByte({v})"),
    "narrow": ("std::string", None, "WriteNarrow", "ReadNarrow", "TLTextOfNarrow({v})"),
    "wide": ("HString", None, "WriteWide", "ReadWide", "TLTextOf({v})"),
    "bytes": ("std::vector<uint8_t>", None, "WriteBytes", "ReadBytes", "TLTextOf({v})"),
}


class Field:
    def __init__(self, type_, name, default):
        self.type = type_
        self.name = name
        self.default = default
        m = re.fullmatch(r"list<(\w+)>", type_)
        self.list_of = m.group(1) if m else None


class Record:
    def __init__(self, name, base):
        self.name = name
        self.base = base
        self.fields = []
        self.text = None


class Method:
    def __init__(self, interface, name, request, answer, buffer, call_name, timeout):
        self.interface = interface
        self.name = name
        self.request = request
        self.answer = answer
        self.buffer = buffer
        self.call_name = call_name
        self.timeout = timeout


def fail(lineno, message):
    sys.exit(f"tidelink.tlidl:{lineno}: {message}")


def parse(text):
    records, methods = {}, []
    order = []
    current, interface = None, None
    for lineno, raw in enumerate(text.splitlines(), 1):
        line = raw.split("#", 1)[0].strip() if not raw.strip().startswith("text") else raw.strip()
        if not line:
            continue
        m = re.fullmatch(r"record\s+(\w+)\s*(?::\s*(\w+))?\s*\{", line)
        if m:
            if current or interface:
                fail(lineno, "nested block")
            current = Record(m.group(1), m.group(2))
            if current.name in records:
                fail(lineno, f"record {current.name} declared twice")
            if current.base and current.base not in records:
                fail(lineno, f"base {current.base} must be declared first")
            continue
        m = re.fullmatch(r"interface\s+(\w+)\s*\{", line)
        if m:
            interface = m.group(1)
            continue
        if line == "}":
            if current:
                records[current.name] = current
                order.append(current)
                current = None
            elif interface:
                interface = None
            else:
                fail(lineno, "unbalanced }")
            continue
        if current:
            m = re.fullmatch(r'text\s+"(.*)"\s*;', line)
            if m:
                current.text = m.group(1)
                continue
            m = re.fullmatch(r"([\w<>]+)\s+(\w+)\s*(?:=\s*(-?\d+))?\s*;", line)
            if not m:
                fail(lineno, f"cannot read field: {line}")
            f = Field(m.group(1), m.group(2), m.group(3))
            kind = f.list_of or f.type
            if kind not in SCALARS and kind not in records:
                fail(lineno, f"unknown type {kind}")
            if f.list_of and f.list_of not in records:
                fail(lineno, "lists hold records")
            current.fields.append(f)
            continue
        if interface:
            m = re.fullmatch(r'(\w+)\(([\w\s,]+)\)\s*"([^"]+)"\s+timeout\s+(\d+)\s*;', line)
            if not m:
                fail(lineno, f"cannot read method: {line}")
            args = [a.strip() for a in m.group(2).split(",")]
            buffer = "buffer" in args
            args = [a for a in args if a != "buffer"]
            for a in args:
                if a not in records:
                    fail(lineno, f"unknown record {a}")
            methods.append(Method(interface, m.group(1), args[0], args[1] if len(args) > 1 else None,
                                  buffer, m.group(3), int(m.group(4))))
            continue
        fail(lineno, f"unexpected: {line}")
    return order, records, methods


def cpp_type(f):
    if f.list_of:
        return f"std::vector<{f.list_of}>"
    if f.type in SCALARS:
        return SCALARS[f.type][0]
    return f.type


def u16(s):
    return 'u"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def text_of(f, expr, records):
    if f.list_of:
        return f"ListText({expr})"
    if f.type in SCALARS:
        return SCALARS[f.type][4].format(v=expr)
    return f'(u"{{" + {expr}.ToText().str() + u"}}")'


def resolve_path(record, path, records):
    """Field chain for a dotted path in a text template (searching bases too)."""
    parts = path.split(".")
    rec = record
    chain = []
    field = None
    for part in parts:
        field = None
        r = rec
        while r:
            for f in r.fields:
                if f.name == part:
                    field = f
            if field:
                break
            r = records.get(r.base) if r.base else None
        if not field:
            sys.exit(f"text of {record.name}: no field {path}")
        chain.append(part)
        rec = records.get(field.type)
    return ".".join(chain), field


def emit_header(order, records, methods):
    out = []
    w = out.append
    w("// Generated by tidelink_gen/tlgen.py from tidelink.tlidl. Do not edit.")
    w("#pragma once")
    w("")
    w("#include <cstdint>")
    w("#include <span>")
    w("#include <string>")
    w("#include <string_view>")
    w("#include <vector>")
    w("")
    w('#include "hstring.h"')
    w('#include "tidelink/tlarchive.h"')
    w('#include "tidelink/tlbuffer.h"')
    w("")
    for r in order:
        base = f" : {r.base}" if r.base else ""
        w(f"struct {r.name}{base} {{")
        w(f'  static constexpr const char* kTypeName = "{r.name}";')
        w("")
        for f in r.fields:
            d = f.default if f.default is not None else (SCALARS[f.type][1] if f.type in SCALARS else None)
            init = f" = {d}" if d is not None else ""
            w(f"  {cpp_type(f)} {f.name}{init};")
        w("")
        w("  // Back to the defaults (base fields included).")
        w("  void Reset();")
        w("  // Writes one record element (a derived record: its base record first).")
        w("  int Write(TLArchiveWriter& writer) const;")
        w("  // Resets, then reads one record element. Only the record's own begin and end")
        w("  // results count; fields that cannot be read keep their defaults.")
        w("  int Read(TLArchiveReader& reader);")
        w("  // A simple archive of the record, handed to the caller.")
        w("  int Encode(TLBuffer& out, uint64_t& length) const;")
        w("  // A full archive (scrambled with key, or the default archive key, and checksummed).")
        w("  int EncodeFull(TLBuffer& out, uint64_t& length, const std::string& key = {}) const;")
        w("  // Opens an archive of either form and reads the record.")
        w("  int Decode(const uint8_t* data, uint64_t length, const std::string& key = {});")
        if r.text and "{#}" in r.text:
            w("  // Log line of the record at a position in its list.")
            w("  HString ToText(int64_t position = 0) const;")
        else:
            w('  // "field = value, ..." in wire order.')
            w("  HString ToText() const;")
        w(f"  bool operator==(const {r.name}&) const = default;")
        w("};")
        w("")
    w("// Every record type, by name: for tools that print archives and for fuzzers.")
    w("struct TLRecordCodec {")
    w("  const char* name;")
    w("  // Decodes an archive of the type and gives its text form; returns Decode's result.")
    w("  int (*to_text)(const uint8_t* data, uint64_t length, HString& text);")
    w("  // Decodes, encodes again and decodes that: returns 0 when the second decode")
    w("  // gives the same record, 1 when the first decode failed, -1 on a mismatch.")
    w("  int (*round_trip)(const uint8_t* data, uint64_t length);")
    w("};")
    w("std::span<const TLRecordCodec> TLRecordCodecs();")
    w("const TLRecordCodec* TLFindRecordCodec(std::string_view name);")
    return "\n".join(out) + "\n"


def emit_source(order, records):
    out = []
    w = out.append
    w("// Generated by tidelink_gen/tlgen.py from tidelink.tlidl. Do not edit.")
    w('#include "tidelink_gen/tlrecords.h"')
    w("")
    w('#include "tidelink/tlrecordtext.h"')
    w("")
    w("namespace {")
    w("template <typename T>")
    w("std::u16string ListText(const std::vector<T>& items) {")
    w('  std::u16string s = u"[";')
    w("  for (size_t i = 0; i < items.size(); ++i) {")
    w('    if (i) s += u", ";')
    w('    s += u"{" + items[i].ToText().str() + u"}";')
    w("  }")
    w('  return s + u"]";')
    w("}")
    w("")
    w("template <typename T>")
    w("int EncodeWith(const T& record, int mode, const std::string& key, TLBuffer& out, uint64_t& length) {")
    w("  out.reset();")
    w("  length = 0;")
    w("  TLArchiveWriter writer(mode, key);")
    w("  if (int r = writer.Begin(); r < 0) return r;")
    w("  if (int r = record.Write(writer); r < 0) return r;")
    w("  if (int r = writer.Finish(); r < 0) return r;")
    w("  out = writer.TakeBuffer(length);")
    w("  return 0;")
    w("}")
    w("")
    w("template <typename T>")
    w("int DecodeWith(T& record, const uint8_t* data, uint64_t length, const std::string& key) {")
    w("  record.Reset();")
    w("  TLArchiveReader reader(key);")
    w("  if (int r = reader.Open(data, length); r < 0) return r;")
    w("  return record.Read(reader);")
    w("}")
    w("}  // namespace")
    w("")
    for r in order:
        n = r.name
        # Reset
        w(f"void {n}::Reset() {{")
        if r.base:
            w(f"  {r.base}::Reset();")
        for f in r.fields:
            if f.list_of or f.type not in SCALARS:
                w(f"  {f.name} = {{}};")
            elif f.type in ("narrow", "wide", "bytes"):
                w(f"  {f.name} = {{}};")
            else:
                d = f.default if f.default is not None else SCALARS[f.type][1]
                w(f"  {f.name} = {d};")
        w("}")
        w("")
        # Write
        w(f"int {n}::Write(TLArchiveWriter& writer) const {{")
        w("  const int64_t at = writer.BeginRecord();")
        w("  if (at < 0) return static_cast<int>(at);")
        if r.base:
            w(f"  {r.base}::Write(writer);")
        for f in r.fields:
            if f.list_of:
                w(f"  writer.WriteRecordListHead({f.name}.size());")
                w(f"  for (const auto& item : {f.name}) item.Write(writer);")
            elif f.type == "wide":
                w(f"  writer.WriteWide({f.name}.view());")
            elif f.type in SCALARS:
                w(f"  writer.{SCALARS[f.type][2]}({f.name});")
            else:
                w(f"  {f.name}.Write(writer);")
        w("  return writer.EndRecord(at);")
        w("}")
        w("")
        # Read
        w(f"int {n}::Read(TLArchiveReader& reader) {{")
        w("  Reset();")
        w("  if (int r = reader.BeginRecord(); r < 0) return r;")
        if r.base:
            w(f"  {r.base}::Read(reader);")
        for f in r.fields:
            if f.list_of:
                w("  {")
                w("    uint64_t count = 0;")
                w("    if (reader.ReadListCount(count) == 0) {")
                w("      for (uint64_t i = 0; i < count; ++i) {")
                w(f"        {f.list_of} item;")
                w("        if (item.Read(reader) < 0) break;")
                w(f"        {f.name}.push_back(std::move(item));")
                w("      }")
                w("    }")
                w("  }")
            elif f.type == "wide":
                w(f"  reader.ReadWide({f.name}.str());")
            elif f.type in SCALARS:
                w(f"  reader.{SCALARS[f.type][3]}({f.name});")
            else:
                w(f"  {f.name}.Read(reader);")
        w("  return reader.EndRecord();")
        w("}")
        w("")
        w(f"int {n}::Encode(TLBuffer& out, uint64_t& length) const {{")
        w("  return EncodeWith(*this, TLArchiveWriter::kSimpleHandOver, {}, out, length);")
        w("}")
        w("")
        w(f"int {n}::EncodeFull(TLBuffer& out, uint64_t& length, const std::string& key) const {{")
        w("  return EncodeWith(*this, TLArchiveWriter::kFull, key, out, length);")
        w("}")
        w("")
        w(f"int {n}::Decode(const uint8_t* data, uint64_t length, const std::string& key) {{")
        w("  return DecodeWith(*this, data, length, key);")
        w("}")
        w("")
        # Text
        if r.text:
            positional = "{#}" in r.text
            w(f"HString {n}::ToText({'int64_t position' if positional else ''}) const {{")
            w("  std::u16string s;")
            for piece in re.split(r"(\{[^}]*\})", r.text):
                if not piece:
                    continue
                if piece == "{#}":
                    w("  s += TLTextOf(position);")
                elif piece.startswith("{"):
                    expr, field = resolve_path(r, piece[1:-1], records)
                    w(f"  s += {text_of(field, expr, records)};")
                else:
                    w(f"  s += {u16(piece)};")
            w("  return HString(std::move(s));")
            w("}")
        else:
            w(f"HString {n}::ToText() const {{")
            w("  std::u16string s;")
            first = True
            if r.base:
                w(f"  s += {r.base}::ToText().str();")
                first = False
            for f in r.fields:
                label = ("" if first else ", ") + f.name + " = "
                first = False
                w(f"  s += {u16(label)};")
                w(f"  s += {text_of(f, f.name, records)};")
            w("  return HString(std::move(s));")
            w("}")
        w("")
    # Registry
    w("namespace {")
    for r in order:
        positional = r.text and "{#}" in r.text
        w(f"int ToText_{r.name}(const uint8_t* data, uint64_t length, HString& text) {{")
        w(f"  {r.name} record;")
        w("  const int r = record.Decode(data, length);")
        w(f"  text = record.ToText({'0' if positional else ''});")
        w("  return r;")
        w("}")
        w(f"int RoundTrip_{r.name}(const uint8_t* data, uint64_t length) {{")
        w(f"  {r.name} first;")
        w("  if (first.Decode(data, length) != 0) return 1;")
        w("  TLBuffer buffer;")
        w("  uint64_t size = 0;")
        w("  if (first.Encode(buffer, size) != 0) return -1;")
        w(f"  {r.name} second;")
        w("  if (second.Decode(buffer.get(), size) != 0) return -1;")
        w("  return first == second ? 0 : -1;")
        w("}")
    w("const TLRecordCodec kCodecs[] = {")
    for r in order:
        w(f'  {{"{r.name}", &ToText_{r.name}, &RoundTrip_{r.name}}},')
    w("};")
    w("}  // namespace")
    w("")
    w("std::span<const TLRecordCodec> TLRecordCodecs() { return kCodecs; }")
    w("")
    w("const TLRecordCodec* TLFindRecordCodec(std::string_view name) {")
    w("  for (const TLRecordCodec& c : kCodecs)")
    w("    if (name == c.name) return &c;")
    w("  return nullptr;")
    w("}")
    return "\n".join(out) + "\n"


def emit_proxy_header(methods):
    out = []
    w = out.append
    w("// Generated by tidelink_gen/tlgen.py from tidelink.tlidl. Do not edit.")
    w("#pragma once")
    w("")
    w('#include "hstring.h"')
    w('#include "tidelink/tlcallobject.h"')
    w('#include "tidelink_gen/tlrecords.h"')
    w("")
    w("// The installer's calls. Each operation marshals the request, calls through the")
    w("// client, and reads the answer record (reset first, so a failed call leaves it at its")
    w("// defaults). Returns the call's result, or -5 without a client.")
    w("class TLCallProxy {")
    w(" public:")
    w("  explicit TLCallProxy(TLCallTransport* client = nullptr) : client_(client) {}")
    w("  void SetClient(TLCallTransport* client) { client_ = client; }")
    w("  TLCallTransport* Client() const { return client_; }")
    w("")
    for m in methods:
        w(f"  // {m.interface}: {m.call_name}")
        w(f"  static constexpr const char16_t* k_{m.name}_CallName = {u16(m.call_name)};")
        w(f"  static constexpr int32_t k_{m.name}_TimeoutMs = {m.timeout};")
        w(f"  // The options this call uses: its time-out, every cipher and compression -1.")
        w(f"  static TLCallOptions {m.name}_Options();")
        args = [f"const {m.request}& request"]
        if m.answer:
            args.append(f"{m.answer}& answer")
        if m.buffer:
            args.append("TLBuffer& buffer, uint64_t& buffer_length")
        args += ["const HString& target", "const TLCallOptions& options"]
        w(f"  int {m.name}({', '.join(args)});")
        w("")
    w(" private:")
    w("  TLCallTransport* client_;")
    w("};")
    return "\n".join(out) + "\n"


def emit_proxy_source(methods):
    out = []
    w = out.append
    w("// Generated by tidelink_gen/tlgen.py from tidelink.tlidl. Do not edit.")
    w('#include "tidelink_gen/tlproxy.h"')
    w("")
    for m in methods:
        w(f"TLCallOptions TLCallProxy::{m.name}_Options() {{")
        w("  TLCallOptions options;")
        w(f"  options.timeout_ms = k_{m.name}_TimeoutMs;")
        w("  return options;")
        w("}")
        w("")
        args = [f"const {m.request}& request"]
        if m.answer:
            args.append(f"{m.answer}& answer")
        if m.buffer:
            args.append("TLBuffer& buffer, uint64_t& buffer_length")
        args += ["const HString& target", "const TLCallOptions& options"]
        w(f"int TLCallProxy::{m.name}({', '.join(args)}) {{")
        if m.answer:
            w("  answer.Reset();")
        if m.buffer:
            w("  buffer.reset();")
            w("  buffer_length = 0;")
        w("  if (!client_) return -5;")
        w("  TLCallObject call;")
        w("  {")
        w("    TLBuffer data;")
        w("    uint64_t length = 0;")
        w("    if (int r = request.Encode(data, length); r < 0) return r;")
        w("    call.request_data.SetOwned(std::move(data), length);")
        w("  }")
        w(f"  call.call_name = HString(k_{m.name}_CallName);")
        w("  call.ApplyOptions(options);")
        w("  const int result = client_->Call(call, target);")
        w("  call.request_data.Clear();")
        if m.answer:
            w("  if (call.answer_data.HasData()) {")
            w("    answer.Decode(call.answer_data.Data(), call.answer_data.Length());")
            w("    call.answer_data.Clear();")
            w("  }")
        if m.buffer:
            w("  if (call.answer_buffer.HasData()) buffer = call.answer_buffer.Take(buffer_length);")
        w("  return result;")
        w("}")
        w("")
    return "\n".join(out) + "\n"


def sample_value(f, records, seed_expr, depth):
    t = f.type
    if f.list_of:
        return None
    if t == "i32":
        return f"int32_t(-100000 - 7 * {seed_expr})"
    if t == "i64":
        return f"int64_t(0x123456789ALL + {seed_expr})"
    if t == "bool":
        return f"(({seed_expr}) % 2 == 0)"
    if t == "byte":
        return f"uint8_t(200 + {seed_expr})"
    if t == "narrow":
        return f'std::string("{f.name}-") + std::to_string({seed_expr})'
    if t == "wide":
        return f'HString(u"{f.name} \\u00e9\\u4e2d ") + HString(int64_t({seed_expr}))'
    if t == "bytes":
        return f"TLSampleBytes({seed_expr}, {len(f.name)})"
    return None


def emit_samples(order, records):
    out = []
    w = out.append
    w("// Generated by tidelink_gen/tlgen.py from tidelink.tlidl. Do not edit.")
    w("// Sample values in every field of every record: round-trip tests, fuzz seeds and")
    w("// benchmarks. Texts carry non-ASCII characters, numbers use their high bits.")
    w("#pragma once")
    w("")
    w("#include <string>")
    w("#include <vector>")
    w("")
    w('#include "tidelink_gen/tlrecords.h"')
    w("")
    w("inline std::vector<uint8_t> TLSampleBytes(int seed, int salt) {")
    w("  std::vector<uint8_t> v(static_cast<size_t>(3 + seed % 5 + salt));")
    w("  for (size_t i = 0; i < v.size(); ++i) v[i] = uint8_t(i * 37 + seed + salt);")
    w("  return v;")
    w("}")
    w("")
    for r in order:
        w(f"inline void TLFillSample({r.name}& record, int seed);")
    w("")
    for r in order:
        w(f"inline void TLFillSample({r.name}& record, int seed) {{")
        if r.base:
            w(f"  TLFillSample(static_cast<{r.base}&>(record), seed + 1);")
        for i, f in enumerate(r.fields):
            s = f"(seed + {i})"
            if f.list_of:
                w(f"  record.{f.name}.clear();")
                w(f"  for (int i = 0; i < 2 + seed % 2; ++i) {{")
                w(f"    {f.list_of} item;")
                w(f"    TLFillSample(item, seed + 10 * (i + 1));")
                w(f"    record.{f.name}.push_back(item);")
                w("  }")
            elif f.type in SCALARS:
                w(f"  record.{f.name} = {sample_value(f, records, s, 0)};")
            else:
                w(f"  TLFillSample(record.{f.name}, seed + {i});")
        w("}")
        w("")
    w("// Calls fn(record) with a filled sample of every record type.")
    w("template <typename Fn>")
    w("void TLForEachSampleRecord(int seed, Fn&& fn) {")
    for r in order:
        w(f"  {{ {r.name} record; TLFillSample(record, seed); fn(record); }}")
    w("}")
    return "\n".join(out) + "\n"


def write_if_changed(path, text):
    if path.exists() and path.read_text() == text:
        return
    path.write_text(text)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    order, records, methods = parse(Path(sys.argv[1]).read_text())
    outdir = Path(sys.argv[2])
    outdir.mkdir(parents=True, exist_ok=True)
    write_if_changed(outdir / "tlrecords.h", emit_header(order, records, methods))
    write_if_changed(outdir / "tlrecords.cpp", emit_source(order, records))
    write_if_changed(outdir / "tlproxy.h", emit_proxy_header(methods))
    write_if_changed(outdir / "tlproxy.cpp", emit_proxy_source(methods))
    write_if_changed(outdir / "tlrecord_samples.h", emit_samples(order, records))


if __name__ == "__main__":
    main()
