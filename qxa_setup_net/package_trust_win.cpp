/*
 * Import_Root_CA writes the certificate carried as a resource to a temporary file, reads it back
 * and adds it to the local machine's Root store. TestPackageSignature wires the system signer
 * check, that import, logging and the posted retry notice into RunSignatureTest. Every call in the
 * process shares g_root_import_pending.
 */
#include "qxa_setup_net/package_trust.h"

#include <windows.h>
#include <wincrypt.h>

#include <vector>

#include "hfile.h"
#include "hlog.h"
#include "hpefile.h"
#include "hpesign.h"
#include "hproductsettings.h"
#include "qxa_setup_net/app_state.h"
#include "qxa_setup_net/install_status.h"
#include "qxa_setup_net/resources/resource_ids.h"

namespace {

constexpr DWORD kMaxCertFileBytes = 4096;
constexpr DWORD kBlobBufferBytes = 8192;

// Cleared at the first failed signature test: the root import runs at most once per process.
bool g_root_import_pending = true;

}  // namespace

int Import_Root_CA(const HString& program_path, const HString& temp_folder) {
  const HString folder = temp_folder + HString(u"DigiCA");
  // The folder has to exist before the resource can be written to a file inside it.
  HFile::CreateFolderTree(folder);
  const HString file = folder + HString(u"\\Digi.tmp");
  if (ExtractResourceToFile(program_path, HResName(static_cast<uint16_t>(IDR_CERT_ROOT_CA)),
                            HResName(kRootCertResourceType), file) != 0) {
    return kRootNoFile;
  }

  HANDLE handle = CreateFileW(file.wstr(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return kRootOpenFailed;
  std::vector<char> bytes(kMaxCertFileBytes);
  DWORD read = 0;
  const BOOL ok = ReadFile(handle, bytes.data(), kMaxCertFileBytes, &read, nullptr);
  CloseHandle(handle);
  if (!ok || read == 0) return kRootReadFailed;

  std::vector<BYTE> blob(kBlobBufferBytes);
  DWORD blob_size = kBlobBufferBytes;
  // CRYPT_STRING_BINARY copies the bytes unchanged. blob_size goes in as the buffer size and comes
  // back as the byte count that the context creation uses.
  if (!CryptStringToBinaryA(bytes.data(), read, CRYPT_STRING_BINARY, blob.data(), &blob_size, nullptr, nullptr)) {
    return kRootNoBlob;
  }

  PCCERT_CONTEXT cert =
      CertCreateCertificateContext(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, blob.data(), blob_size);
  if (cert == nullptr) return kRootNoContext;

  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                   CERT_SYSTEM_STORE_LOCAL_MACHINE | CERT_STORE_OPEN_EXISTING_FLAG, L"Root");
  if (store == nullptr) {
    CertFreeCertificateContext(cert);
    return kRootNoStore;
  }

  int result = kRootImported;
  // CERT_FIND_EXISTING looks for this exact certificate, so a later run reports it as already
  // present instead of adding it.
  PCCERT_CONTEXT present = CertFindCertificateInStore(store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0,
                                                      CERT_FIND_EXISTING, cert, nullptr);
  if (present != nullptr) {
    CertFreeCertificateContext(present);
    result = kRootAlreadyPresent;
  } else if (!CertAddCertificateContextToStore(store, cert, CERT_STORE_ADD_NEW, nullptr)) {
    // CERT_STORE_ADD_NEW refuses a certificate that is already in the store with CRYPT_E_EXISTS,
    // which also counts as present.
    result = GetLastError() == static_cast<DWORD>(CRYPT_E_EXISTS) ? kRootAlreadyPresent : kRootAddFailed;
  }
  CertFreeCertificateContext(cert);
  CertCloseStore(store, 0);
  return result;
}

int TestPackageSignature(const HString& package_path, int attempt, const HString& program_path,
                         const HString& temp_folder) {
  SignatureTestOps ops;
  ops.check_signed = [](const HString& path, HString& signer) { return test_pe_file_signed(path, signer); };
  // The paths are captured by reference; this is valid because the lambda runs only inside the
  // RunSignatureTest call below.
  ops.import_root = [&] { return Import_Root_CA(program_path, temp_folder); };
  ops.retry_notice = [](int n) {
    HLOG(3) << u"retry notice,attempt=" << HString(n);
    // The notice is posted, not sent, so the worker does not wait for the progress window.
    PostInstallStatus(App().main_window, kStatusRetryNotice, n);
  };
  ops.log = [](const HString& line) { HLOG(3) << line; };
  return RunSignatureTest(package_path, attempt, HProductSettings::Instance().Wide("ExpectedPublisher"),
                          g_root_import_pending, ops);
}
