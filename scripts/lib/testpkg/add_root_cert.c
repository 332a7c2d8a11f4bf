/* Adds a DER certificate to the local machine's Root store (test prefixes only):
 *   add_root_cert.exe CERT.der
 * Exit status 0 when the certificate is in the store afterwards. */
#include <windows.h>
#include <wincrypt.h>
#include <stdio.h>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: add_root_cert CERT.der\n");
    return 2;
  }
  HANDLE file = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  if (file == INVALID_HANDLE_VALUE) {
    fprintf(stderr, "add_root_cert: cannot open the certificate (%lu)\n", GetLastError());
    return 1;
  }
  BYTE der[16384];
  DWORD size = 0;
  BOOL ok = ReadFile(file, der, sizeof(der), &size, NULL);
  CloseHandle(file);
  if (!ok || size == 0) return 1;
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
  if (!store) {
    fprintf(stderr, "add_root_cert: cannot open the Root store (%lu)\n", GetLastError());
    return 1;
  }
  ok = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der, size, CERT_STORE_ADD_REPLACE_EXISTING, NULL);
  DWORD error = GetLastError();
  CertCloseStore(store, 0);
  if (!ok) {
    fprintf(stderr, "add_root_cert: add failed (0x%08lx)\n", error);
    return 1;
  }
  return 0;
}
