// The Authenticode signature of an executable or installer package: who signed it, and
// whether the system trusts that signature. Windows only (hpesign_win.cpp).
#pragma once

#include "hstring.h"

// Results of VerifyFileTrust.
inline constexpr int kTrustOk = 0;
inline constexpr int kTrustNoFile = -1;            // the file does not exist
inline constexpr int kTrustNoSignatureKnown = -2;  // no signature: missing, unknown form or provider
inline constexpr int kTrustNoSignatureOther = -3;  // no signature, any other reason
inline constexpr int kTrustDistrusted = -4;        // the signature is explicitly distrusted
inline constexpr int kTrustSubjectNotTrusted = -5;
inline constexpr int kTrustForbidden = -6;         // security settings forbid verification
inline constexpr int kTrustFailed = -7;            // every other failure: expired, untrusted root...
inline constexpr int kTrustNoVerifier = -100;      // the verification entry point cannot be loaded

// Trust check of a signed file. The system's Authenticode verification (WinVerifyTrust, loaded
// from the system folder; generic verification policy, no user interface, no revocation
// checking) must succeed, and then the signer's certificate chain, built for the current
// time, must pass the Authenticode chain policy: a chain ending in an untrusted root or
// holding an expired certificate fails with -7 even where the system's verification lets it
// through. A timestamp does not extend the signing certificate's validity here: packages are
// re-signed before their certificate expires.
int VerifyFileTrust(const HString& path);

// Result of test_pe_file_signed when the signer was read but the trust check failed.
inline constexpr int kSignedNotTrusted = 103;

// The signer check: 0 with the signer's simple display name when the file carries an embedded
// signature, its signer certificate is found and VerifyFileTrust passes; 103 (name set) when
// the trust check fails; -1 the signature cannot be read; -2 to -4 the signer information
// cannot be read; -5 the signer certificate is not found; -6 to -8 its name cannot be read.
// signer is empty unless the name was read.
int test_pe_file_signed(const HString& path, HString& signer);
