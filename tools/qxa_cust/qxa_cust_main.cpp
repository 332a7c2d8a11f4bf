// qxa_cust: the customisation tool for the people who hand installers out.
//
//   qxa_cust embed --exe IN.exe --ini CUST.ini [--bg BG.png] --out OUT.exe
//                  [--settings FILE] [--raw] [--strip-signature]
//   qxa_cust extract --exe IN.exe [--section NAME] --out FILE
//   qxa_cust encode-a|decode-a|encode-b|decode-b TEXT [--key KEY] [--settings FILE]
//
// Exit status 0 on success; otherwise non-zero with a one-line reason on standard error,
// and no output file.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "hpefile.h"
#include "hproductsettings.h"
#include "hstring.h"
#include "hvalueforma.h"
#include "hvalueformb.h"
#include "tools/qxa_cust/cust_ini.h"
#include "tools/qxa_cust/pe_section_editor.h"

namespace {

// Printed on standard error whenever the arguments fail to parse or the command is unknown, and
// Run then exits with 2.
constexpr char kUsage[] =
    "usage: qxa_cust embed --exe IN.exe --ini CUST.ini [--bg BG.png] --out OUT.exe [--settings FILE] [--raw] "
    "[--strip-signature]\n"
    "       qxa_cust extract --exe IN.exe [--section NAME] --out FILE\n"
    "       qxa_cust encode-a|decode-a|encode-b|decode-b TEXT [--key KEY] [--settings FILE]\n";

// The command is the first word. Options are keyed by their full "--name" spelling, and a repeated
// option keeps its last value.
struct Args {
  std::string command;
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;  // "--name" -> value ("" for flags)
  // A flag stored as "" still counts as present. Get gives "" for an absent option too, so callers
  // test Has where presence matters.
  bool Has(const std::string& name) const { return options.count(name) != 0; }
  std::string Get(const std::string& name) const {
    auto it = options.find(name);
    return it == options.end() ? std::string() : it->second;
  }
};

// Always returns 1, so callers can write return Fail(...).
int Fail(const std::string& reason) {
  std::cerr << "qxa_cust: " << reason << "\n";
  return 1;
}

// Returns nullopt for empty argv, for an unknown word starting with "--", or for a value option at
// the end. Example: {"extract", "--exe", "a.exe", "--out"} ends without a value for --out, so
// usage is printed and the exit status is 2.
std::optional<Args> ParseArgs(const std::vector<std::string>& argv) {
  static const std::map<std::string, bool> kOptions = {  // name -> takes a value
      {"--exe", true}, {"--ini", true}, {"--bg", true}, {"--out", true}, {"--settings", true},
      {"--section", true}, {"--key", true}, {"--raw", false}, {"--strip-signature", false}};
  if (argv.empty()) return std::nullopt;
  Args args;
  args.command = argv[0];
  for (size_t i = 1; i < argv.size(); ++i) {
    const std::string& a = argv[i];
    auto it = kOptions.find(a);
    if (it == kOptions.end()) {
      if (a.rfind("--", 0) == 0) return std::nullopt;
      args.positional.push_back(a);
    } else if (it->second) {
      if (i + 1 >= argv.size()) return std::nullopt;
      // The next word is taken as the value even if it starts with "--".
      args.options[a] = argv[++i];
    } else {
      args.options[a] = "";
    }
  }
  return args;
}

HString PathArg(const std::string& utf8) { return HString::FromUtf8(utf8); }

// Paths arrive as UTF-8; the file system gets them in its own form.
std::filesystem::path FsPath(const std::string& utf8) { return std::filesystem::path(HString::FromUtf8(utf8).str()); }

// Reads the whole file; an empty file gives an empty vector and true. Reaching the end sets eof
// and fail but not bad, so only a failed open or a hard read error returns false.
bool ReadFile(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream in(FsPath(path), std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Written beside the target and renamed over it, so a failed run leaves no partial file.
bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& data) {
  const std::filesystem::path target = FsPath(path);
  std::filesystem::path temp = target;
  // The temporary file sits in the target's directory, so the rename stays on one file system.
  temp += ".qxa_cust.tmp";
  std::error_code ec;
  {
    // The block closes the stream before the rename, so the data is flushed and the file is no
    // longer open.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!out.flush()) {
      out.close();
      std::filesystem::remove(temp, ec);
      return false;
    }
  }
  // The error_code form reports failure instead of throwing; the temporary file is then removed
  // and the target is left as it was.
  std::filesystem::rename(temp, target, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    return false;
  }
  return true;
}

// Returns 0 when --settings is absent; a non-zero code from LoadFile becomes Fail's 1.
int LoadSettings(const Args& args) {
  if (!args.Has("--settings")) return 0;
  const int rc = HProductSettings::Instance().LoadFile(PathArg(args.Get("--settings")));
  if (rc != 0) return Fail("cannot use the settings file " + args.Get("--settings") + " (code " + std::to_string(rc) + ")");
  return 0;
}

// Every check and edit happens before the single write, so any failure returns before an output
// file exists.
int Embed(const Args& args) {
  if (!args.Has("--exe") || !args.Has("--ini") || !args.Has("--out")) return Fail("embed needs --exe, --ini and --out");
  if (int rc = LoadSettings(args)) return rc;

  std::vector<uint8_t> exe, ini, bg;
  if (!ReadFile(args.Get("--exe"), &exe)) return Fail("cannot read " + args.Get("--exe"));
  if (!ReadFile(args.Get("--ini"), &ini)) return Fail("cannot read " + args.Get("--ini"));
  if (args.Has("--bg")) {
    if (!ReadFile(args.Get("--bg"), &bg)) return Fail("cannot read " + args.Get("--bg"));
    // The standard eight-byte PNG signature; shorter files are refused too.
    static const uint8_t kPngMark[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bg.size() < 8 || !std::equal(kPngMark, kPngMark + 8, bg.begin()))
      return Fail(args.Get("--bg") + " is not a PNG picture");
  }

  // The encoder given here always uses form B with an empty HString as its key.
  const qxa_cust::CustIniResult cust = qxa_cust::PrepareCustomisation(
      ini, args.Has("--raw"), [](const HString& value) { return HEncodeFormB(value, HString()); });
  if (cust.code != 0) return Fail(args.Get("--ini") + ": " + cust.reason);

  qxa_cust::PeSectionEditor editor(std::move(exe));
  if (editor.status().code != 0) return Fail(args.Get("--exe") + ": " + editor.status().reason);
  // An unstripped signed image would make SetSection return kPeSigned, so the signature is
  // stripped here only when --strip-signature was given.
  if (editor.is_signed()) {
    if (!args.Has("--strip-signature"))
      return Fail(args.Get("--exe") + " is signed: adding a section breaks the signature; pass --strip-signature "
                                      "and sign the result again");
    editor.StripSignature();
  }
  // Sections left by an earlier embed are removed, so running the tool on its own output replaces
  // the customisation instead of stacking a second copy.
  editor.RemoveTrailingSections({"qxa.ini", "qxa.bg"});
  qxa_cust::PeEditResult r = editor.SetSection("qxa.ini", cust.text);
  // The background goes in only after the INI section succeeded, so qxa.bg always follows qxa.ini.
  if (r.code == 0 && !bg.empty()) r = editor.SetSection("qxa.bg", bg);
  if (r.code != 0) return Fail(args.Get("--exe") + ": " + r.reason);

  if (!WriteFileAtomically(args.Get("--out"), editor.image())) return Fail("cannot write " + args.Get("--out"));
  // The summary is printed only after the output file is in place.
  std::cout << "qxa_cust: wrote " << args.Get("--out") << " (" << cust.text.size() << " bytes of customisation";
  if (!cust.encoded_keys.empty()) {
    std::cout << "; encoded:";
    for (const auto& k : cust.encoded_keys) std::cout << " " << k;
  }
  if (!bg.empty()) std::cout << "; background " << bg.size() << " bytes";
  std::cout << ")\n";
  return 0;
}

// The section defaults to qxa.ini. The library call takes the section first, then the output path,
// then the executable, and its numeric code is printed as well as mapped to the exit status.
int Extract(const Args& args) {
  if (!args.Has("--exe") || !args.Has("--out")) return Fail("extract needs --exe and --out");
  const std::string section = args.Has("--section") ? args.Get("--section") : "qxa.ini";
  const int code = get_file_from_pe_section(PathArg(section), PathArg(args.Get("--out")), PathArg(args.Get("--exe")));
  std::cout << code << "\n";
  return code == 0 ? 0 : 1;
}

// The key is empty when --key is absent. The final else handles decode-b, because Run routes only
// these four commands here.
int Codec(const Args& args) {
  if (args.positional.size() != 1) return Fail(args.command + " takes exactly one TEXT");
  if (int rc = LoadSettings(args)) return rc;
  const HString text = HString::FromUtf8(args.positional[0]);
  const HString key = HString::FromUtf8(args.Get("--key"));
  HString out;
  if (args.command == "encode-a") out = HEncodeFormA(text, key);
  else if (args.command == "decode-a") out = HDecodeFormA(text, key);
  else if (args.command == "encode-b") out = HEncodeFormB(text, key);
  else out = HDecodeFormB(text, key);
  // Decoders give empty text for anything that is not a valid value of their form.
  if (out.IsEmpty() && !text.IsEmpty()) return Fail("not a valid value for " + args.command);
  std::cout << out.ToUtf8() << "\n";
  return 0;
}

int Run(const std::vector<std::string>& argv) {
  const std::optional<Args> args = ParseArgs(argv);
  if (!args) {
    std::cerr << kUsage;
    return 2;
  }
  if (args->command == "embed") return Embed(*args);
  if (args->command == "extract") return Extract(*args);
  if (args->command == "encode-a" || args->command == "decode-a" || args->command == "encode-b" ||
      args->command == "decode-b")
    return Codec(*args);
  std::cerr << kUsage;
  return 2;
}

}  // namespace

#if defined(_WIN32)
// Windows hands over UTF-16 arguments; the tool works in UTF-8 inside.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  // argv[0] is skipped, and each UTF-16 argument is converted through HString to UTF-8.
  for (int i = 1; i < argc; ++i) args.push_back(HString(argv[i]).ToUtf8());
  return Run(args);
}
#else
// The argument bytes are passed on unchanged, without argv[0].
int main(int argc, char** argv) { return Run(std::vector<std::string>(argv + 1, argv + argc)); }
#endif
