// tlinspect: prints the packets of a captured RPC byte stream.
//
//   tlinspect [--settings FILE] [--key SESSIONKEY] [--hex] [FILE]
//
// Reads FILE (raw bytes; with --hex, hex text), or hex text from standard input when
// no FILE is given. --settings loads the product settings (head key, SM4 vector, SM2
// key) the peers used; --key is the session key for enciphered sections.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "tidelink/tlsettings.h"
#include "tools/tlinspect/tlinspectcore.h"

namespace {
int Usage() {
  std::fprintf(stderr, "usage: tlinspect [--settings FILE] [--key SESSIONKEY] [--hex] [FILE]\n");
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  std::string settings, key, file;
  bool hex = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--settings" && i + 1 < argc) settings = argv[++i];
    else if (a == "--key" && i + 1 < argc) key = argv[++i];
    else if (a == "--hex") hex = true;
    else if (a == "-h" || a == "--help") return Usage();
    else if (!a.empty() && a[0] != '-' && file.empty()) file = a;
    else return Usage();
  }
  if (!settings.empty()) {
    TLFrameworkKeys keys = TLGetFrameworkKeys();
    if (TLLoadFrameworkKeysFromFile(settings, keys) != 0) {
      std::fprintf(stderr, "tlinspect: cannot read settings %s\n", settings.c_str());
      return 1;
    }
    TLSetFrameworkKeys(keys);
  }
  std::string raw;
  if (file.empty()) {
    hex = true;
    raw.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "tlinspect: cannot open %s\n", file.c_str());
      return 1;
    }
    raw.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::vector<uint8_t> stream;
  if (hex) {
    if (!TLInspectParseHex(raw, stream)) {
      std::fprintf(stderr, "tlinspect: the hex text has an odd digit\n");
      return 1;
    }
  } else {
    stream.assign(raw.begin(), raw.end());
  }
  std::string text;
  const int r = TLInspectStream(stream, key, text);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return r == 0 ? 0 : 3;
}
