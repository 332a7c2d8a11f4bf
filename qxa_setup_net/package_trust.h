// Accepting a downloaded package: its signature must be trusted and its signer must be the
// product's publisher. When the first test of a run fails, the public root certificate that
// the installer carries is imported once and the test repeated.
#pragma once

#include <functional>

#include "hstring.h"

// Results of Import_Root_CA.
inline constexpr int kRootImported = 1002;        // added to the machine's Root store
inline constexpr int kRootAlreadyPresent = 1001;  // it was there already
inline constexpr int kRootNoFile = -2;            // the resource could not be written to its file
inline constexpr int kRootOpenFailed = -3;
inline constexpr int kRootReadFailed = -4;
inline constexpr int kRootNoBlob = -5;            // the bytes could not be taken as a certificate blob
inline constexpr int kRootNoContext = -6;         // no certificate context could be made of them
inline constexpr int kRootNoStore = -7;           // the machine's Root store could not be opened
inline constexpr int kRootAddFailed = -8;

// Resource that carries the root certificate: type "CERT", id 151 (see resource_ids.h).
inline constexpr char16_t kRootCertResourceType[] = u"CERT";

// What a signature test needs from the system; the real ones live in package_trust_win.cpp.
struct SignatureTestOps {
  std::function<int(const HString& path, HString& signer)> check_signed;  // test_pe_file_signed
  std::function<int()> import_root;                                     // Import_Root_CA
  std::function<void(int attempt)> retry_notice;                        // install-status 104
  std::function<void(const HString& line)> log;
};

// The signer check with the publisher rule: test_pe_file_signed, and a signer whose display
// name differs from expected_publisher (exactly) fails like a failed trust check (103).
// An empty expected publisher accepts no signer.
int CheckPackageSigner(const HString& path, const HString& expected_publisher, HString& signer,
                       const SignatureTestOps& ops);

// The package test of one download attempt. root_import_pending is the run's one-time flag:
// the first failed test clears it, imports the root and, when the certificate is now present,
// tests again. A still failing test posts the retry notice while attempt <= 6. Returns 0 when
// the package is accepted, else the last test result.
int RunSignatureTest(const HString& path, int attempt, const HString& expected_publisher,
                     bool& root_import_pending, const SignatureTestOps& ops);

// ---- the installer's own (Windows) ----

// Writes the carried certificate into temp_folder + "DigiCA\Digi.tmp" and adds it to the
// local machine's Root store. The codes above.
int Import_Root_CA(const HString& program_path, const HString& temp_folder);

// RunSignatureTest with the system's checks, the process-wide import flag, the product's
// ExpectedPublisher and the retry notice posted to the progress window.
int TestPackageSignature(const HString& package_path, int attempt, const HString& program_path,
                         const HString& temp_folder);
