/*
 * Decides whether a downloaded package is accepted, doing all system work through
 * SignatureTestOps. CheckPackageSigner adds the publisher rule to the system check.
 * RunSignatureTest logs each result, imports the root once per run after a failure, and posts the
 * retry notice.
 */
#include "qxa_setup_net/package_trust.h"

#include "hpesign.h"

namespace {
constexpr int kRetryNoticeMaxAttempt = 6;
}  // namespace

int CheckPackageSigner(const HString& path, const HString& expected_publisher, HString& signer,
                       const SignatureTestOps& ops) {
  const int result = ops.check_signed(path, signer);
  if (result != 0) return result;
  // This is reached only when the system check passed. The comparison is exact, so a difference in
  // case or a trailing blank rejects the signer.
  if (expected_publisher.empty() || !signer.Equals(expected_publisher)) {
    ops.log(HString(u"signer is not the publisher,str_company=") + signer + HString(u",expected=") +
            expected_publisher);
    return kSignedNotTrusted;
  }
  return 0;
}

int RunSignatureTest(const HString& path, int attempt, const HString& expected_publisher,
                     bool& root_import_pending, const SignatureTestOps& ops) {
  HString signer;
  int result = CheckPackageSigner(path, expected_publisher, signer, ops);
  ops.log(HString(u"test_pe_file_signed ret ") + HString(result) + HString(u", str_company=") + signer);

  if (result != 0 && root_import_pending) {
    root_import_pending = false;
    const int imported = ops.import_root();
    ops.log(HString(u"Import_Root_CA ret ") + HString(imported));
    // Only a positive import result (imported, or already present) leads to a second test; a
    // negative code keeps the first failure.
    if (imported > 0) {
      result = CheckPackageSigner(path, expected_publisher, signer, ops);
      ops.log(HString(u"test_pe_file_signed2 ret ") + HString(result) + HString(u", str_company=") + signer);
    }
  }

  if (result != 0 && attempt <= kRetryNoticeMaxAttempt) ops.retry_notice(attempt);
  return result;
}
