/*
 * Checks Authenticode signatures in two layers. VerifyFileTrust asks the system verifier, bound
 * once through TrustApi, and maps its answer to the kTrust codes. Only when that passes does
 * CheckSignerChain read the embedded signature again, find the signer certificate and run the
 * Authenticode chain policy at the current time. test_pe_file_signed uses the same ReadSignature
 * and FindSignerCert helpers to get the signer's display name, then calls VerifyFileTrust, so one
 * check opens and parses the file up to three times. The unique_ptr wrappers release every store,
 * message, certificate and chain on each return path.
 */
#include "hpesign.h"

#include <windows.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <memory>
#include <vector>

#include "hlog.h"
#include "hsysinfo.h"

namespace {

constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
constexpr DWORD kSaferFlag = 0x100;  // provider flag of the verification call

using WinVerifyTrustFn = LONG(WINAPI*)(HWND, GUID*, LPVOID);

// Wintrust.dll from the system folder, bound once and kept for the process.
struct WinTrustApi {
  // Stays null when the library cannot be loaded or lacks the entry point; VerifyFileTrust then
  // returns kTrustNoVerifier.
  WinVerifyTrustFn verify = nullptr;
};

// The lambda runs only on the first call, as a function-local static. A failed load is never
// retried, so every later call sees the same null entry point. The library is loaded by a full
// path built from the system folder, not looked up through the search order.
const WinTrustApi& TrustApi() {
  static const WinTrustApi api = [] {
    WinTrustApi out;
    const HString dll = HSysInfo::GetSystemFolder() + HString(u"\\Wintrust.dll");
    HMODULE module = LoadLibraryExW(dll.wstr(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr) return out;
    out.verify = reinterpret_cast<WinVerifyTrustFn>(reinterpret_cast<void*>(GetProcAddress(module, "WinVerifyTrust")));
    return out;
  }();
  return api;
}

// A unique_ptr calls its deleter only for a non-null pointer, so an empty Signature or CertPtr
// needs no check of its own.
struct StoreCloser {
  void operator()(void* store) const { CertCloseStore(static_cast<HCERTSTORE>(store), 0); }
};
struct MsgCloser {
  void operator()(void* msg) const { CryptMsgClose(msg); }
};
struct CertFreer {
  void operator()(const CERT_CONTEXT* cert) const { CertFreeCertificateContext(cert); }
};
struct ChainFreer {
  void operator()(const CERT_CHAIN_CONTEXT* chain) const { CertFreeCertificateChain(chain); }
};
using StorePtr = std::unique_ptr<void, StoreCloser>;
using MsgPtr = std::unique_ptr<void, MsgCloser>;
using CertPtr = std::unique_ptr<const CERT_CONTEXT, CertFreer>;
using ChainPtr = std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainFreer>;

// The embedded signature of a file: its message and the certificates it carries.
struct Signature {
  StorePtr store;
  MsgPtr msg;
};

// Accepts only an embedded PKCS #7 signature in binary form, and on failure leaves out unchanged.
// On success out takes ownership of both handles and closes them when it is destroyed.
bool ReadSignature(const HString& path, Signature& out) {
  HCERTSTORE store = nullptr;
  HCRYPTMSG msg = nullptr;
  DWORD encoding = 0, content = 0, format = 0;
  if (!CryptQueryObject(CERT_QUERY_OBJECT_FILE, path.wstr(), CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                        CERT_QUERY_FORMAT_FLAG_BINARY, 0, &encoding, &content, &format, &store, &msg, nullptr)) {
    return false;
  }
  out.store.reset(store);
  out.msg.reset(msg);
  return true;
}

// The first signer's certificate, found among the message's certificates by issuer and serial.
// 0, or -2..-5 as test_pe_file_signed reports them.
int FindSignerCert(const Signature& sig, CertPtr& out) {
  DWORD size = 0;
  // The first call asks only for the size of signer 0's information; a size of zero counts as a
  // failure and gives -2.
  if (!CryptMsgGetParam(sig.msg.get(), CMSG_SIGNER_INFO_PARAM, 0, nullptr, &size) || size == 0) return -2;
  std::vector<BYTE> buffer;
  try {
    buffer.resize(size);
  } catch (const std::bad_alloc&) {
    return -3;
  }
  // The second call fills the buffer. The issuer and serial blobs copied into wanted point into
  // this buffer, so it must stay alive until the store search below.
  if (!CryptMsgGetParam(sig.msg.get(), CMSG_SIGNER_INFO_PARAM, 0, buffer.data(), &size)) return -4;
  const auto* signer = reinterpret_cast<const CMSG_SIGNER_INFO*>(buffer.data());
  CERT_INFO wanted = {};
  wanted.Issuer = signer->Issuer;
  wanted.SerialNumber = signer->SerialNumber;
  out.reset(CertFindCertificateInStore(sig.store.get(), kEncoding, 0, CERT_FIND_SUBJECT_CERT, &wanted, nullptr));
  return out ? 0 : -5;
}

// Builds the signer's chain for the current time and checks it with the Authenticode chain
// policy. 0, or the failing error code (never 0) for the log.
DWORD CheckSignerChain(const HString& path) {
  // Reads the signature again instead of taking one from the caller. A read failure or a missing
  // signer maps to the system's no-signature or no-signer-certificate code.
  Signature sig;
  if (!ReadSignature(path, sig)) return static_cast<DWORD>(TRUST_E_NOSIGNATURE);
  CertPtr signer;
  if (FindSignerCert(sig, signer) != 0) return static_cast<DWORD>(TRUST_E_NO_SIGNER_CERT);

  LPSTR usages[] = {const_cast<LPSTR>(szOID_PKIX_KP_CODE_SIGNING)};
  CERT_CHAIN_PARA para = {};
  para.cbSize = sizeof(para);
  para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  para.RequestedUsage.Usage.cUsageIdentifier = 1;
  para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
  PCCERT_CHAIN_CONTEXT raw_chain = nullptr;
  // A null engine selects the default chain engine and a null time the current time. The
  // signature's own store is passed as extra certificates, so intermediates carried in the
  // signature help build the chain.
  if (!CertGetCertificateChain(nullptr, signer.get(), nullptr, sig.store.get(), &para, 0, nullptr,
                               &raw_chain)) {
    const DWORD error = GetLastError();
    // Even when no last error is set, a nonzero code comes back, so 0 keeps meaning success.
    return error != 0 ? error : static_cast<DWORD>(CERT_E_CHAINING);
  }
  ChainPtr chain(raw_chain);

  AUTHENTICODE_EXTRA_CERT_CHAIN_POLICY_PARA extra = {};
  extra.cbSize = sizeof(extra);
  CERT_CHAIN_POLICY_PARA policy = {};
  policy.cbSize = sizeof(policy);
  policy.pvExtraPolicyPara = &extra;
  AUTHENTICODE_EXTRA_CERT_CHAIN_POLICY_STATUS extra_status = {};
  extra_status.cbSize = sizeof(extra_status);
  CERT_CHAIN_POLICY_STATUS status = {};
  status.cbSize = sizeof(status);
  status.pvExtraPolicyStatus = &extra_status;
  // The return value only says whether the policy could be evaluated; the verdict is
  // status.dwError, which is 0 when the chain passes.
  if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_AUTHENTICODE, chain.get(), &policy, &status)) {
    const DWORD error = GetLastError();
    return error != 0 ? error : static_cast<DWORD>(CERT_E_CHAINING);
  }
  return status.dwError;
}

HString Hex(DWORD value) { return HString(u"0x") + HString(static_cast<int32_t>(value), 16); }

// Example: TRUST_E_NOSIGNATURE with last_error TRUST_E_PROVIDER_UNKNOWN gives -2, while the same
// result with any other last error gives -3. Every result not listed here gives kTrustFailed.
int MapVerifyResult(LONG result, DWORD last_error) {
  switch (static_cast<HRESULT>(result)) {
    case ERROR_SUCCESS:
      return kTrustOk;
    case TRUST_E_NOSIGNATURE:
      if (last_error == static_cast<DWORD>(TRUST_E_NOSIGNATURE) ||
          last_error == static_cast<DWORD>(TRUST_E_SUBJECT_FORM_UNKNOWN) ||
          last_error == static_cast<DWORD>(TRUST_E_PROVIDER_UNKNOWN)) {
        return kTrustNoSignatureKnown;
      }
      return kTrustNoSignatureOther;
    case TRUST_E_EXPLICIT_DISTRUST:
      return kTrustDistrusted;
    case TRUST_E_SUBJECT_NOT_TRUSTED:
      return kTrustSubjectNotTrusted;
    case CRYPT_E_SECURITY_SETTINGS:
      return kTrustForbidden;
    default:
      return kTrustFailed;
  }
}

}  // namespace

int VerifyFileTrust(const HString& path) {
  // Any path whose attributes cannot be read counts as missing, and the verifier is then neither
  // loaded nor called.
  if (GetFileAttributesW(path.wstr()) == INVALID_FILE_ATTRIBUTES) return kTrustNoFile;
  const WinTrustApi& api = TrustApi();
  if (api.verify == nullptr) return kTrustNoVerifier;

  WINTRUST_FILE_INFO file = {};
  file.cbStruct = sizeof(file);
  file.pcwszFilePath = path.wstr();
  WINTRUST_DATA data = {};
  data.cbStruct = sizeof(data);
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  data.dwProvFlags = kSaferFlag;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;

  const LONG verified = api.verify(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  // Read at once, before any other call can overwrite it, because MapVerifyResult needs it to
  // split the no-signature cases.
  const DWORD last_error = GetLastError();
  int result = MapVerifyResult(verified, last_error);

  if (result == kTrustOk) {
    // The chain is judged at the current time. The time a signature claims for itself (its
    // signing-time attribute, which some systems' verification adopts) is the signer's word
    // and never extends a certificate's validity.
    const DWORD chain = CheckSignerChain(path);
    // A nonzero chain code turns a system pass into kTrustFailed; the exact code only reaches the
    // log.
    if (chain != 0) {
      HLOG(3) << u"signer chain rejected,err=" << Hex(chain) << u",file=" << path;
      result = kTrustFailed;
    }
  } else {
    HLOG(3) << u"WinVerifyTrust ret " << Hex(static_cast<DWORD>(verified)) << u",err="
            << Hex(last_error) << u",file=" << path;
  }

  // Runs after every first call, passed or failed, to release the state the VERIFY action
  // allocated.
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  api.verify(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  return result;
}

int test_pe_file_signed(const HString& path, HString& signer) {
  // Cleared first, so every early return leaves signer empty.
  signer.Clear();
  Signature sig;
  if (!ReadSignature(path, sig)) return -1;
  CertPtr cert;
  const int found = FindSignerCert(sig, cert);
  if (found != 0) return found;

  const DWORD length = CertGetNameStringW(cert.get(), CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, nullptr, 0);
  // The count includes the terminating null, so 1 or less means an empty name.
  if (length <= 1) return -6;
  std::vector<wchar_t> name;
  try {
    name.resize(length);
  } catch (const std::bad_alloc&) {
    return -7;
  }
  if (CertGetNameStringW(cert.get(), CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name.data(), length) <= 1) return -8;
  signer = HString(name.data());

  // The detailed trust code is not passed on: any failure becomes 103, and the name already read
  // stays in signer.
  return VerifyFileTrust(path) == kTrustOk ? kTrustOk : kSignedNotTrusted;
}
