#include "hnamedobject.h"

#include <gtest/gtest.h>

#include <windows.h>

#include "hevent.h"
#include "test_child_win.h"

namespace {

HString UniqueName(const wchar_t* stem) {
  return HString(stem) + HString(u"-") + HString(static_cast<uint32_t>(GetCurrentProcessId())) +
         HString(u"-") + HString(static_cast<uint32_t>(GetTickCount()));
}

// Child: tries the single-instance mutex named in its arguments; 10 when it got it, 11 not.
TEST(NamedObjectChild, TakeSingleInstance) {
  const std::wstring name = test_child::Arguments();
  if (name.empty()) GTEST_SKIP() << "runs only as a child";
  test_child::Answer(TakeSingleInstance(HString(name.c_str())) ? 10 : 11);
}

TEST(HNamedObjectWin, SingleInstanceAcrossProcesses) {
  const HString name = UniqueName(L"{7FE79C4A-F3C4-4d02-95F8-1A33F23ED672}");

  // Held by this process: a second process is refused.
  void* held = HNamedObject::CreateSingleInstanceMutex(name);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(test_child::Run(L"NamedObjectChild.TakeSingleInstance", name.wstr()), 11);
  // Within this process a second creation sees the existing mutex too.
  EXPECT_EQ(HNamedObject::CreateSingleInstanceMutex(name), nullptr);

  // Released: the next process gets it.
  HNamedObject::Close(held);
  EXPECT_EQ(test_child::Run(L"NamedObjectChild.TakeSingleInstance", name.wstr()), 10);

  // The object really lives in the global namespace.
  ASSERT_TRUE(TakeSingleInstance(name));
  EXPECT_TRUE(TakeSingleInstance(name));  // repeated call of the holder
  HANDLE opened = OpenMutexW(SYNCHRONIZE, FALSE, (L"Global\\" + std::wstring(name.wstr())).c_str());
  EXPECT_NE(opened, nullptr);
  if (opened) CloseHandle(opened);
  EXPECT_EQ(test_child::Run(L"NamedObjectChild.TakeSingleInstance", name.wstr()), 11);
}

TEST(HNamedObjectWin, SecurityAttributesAreSharedAndNotInheritable) {
  auto* sa = static_cast<SECURITY_ATTRIBUTES*>(HNamedObject::SecurityAttributes());
  ASSERT_NE(sa, nullptr);
  EXPECT_EQ(sa, HNamedObject::SecurityAttributes());
  EXPECT_EQ(sa->nLength, sizeof(SECURITY_ATTRIBUTES));
  EXPECT_FALSE(sa->bInheritHandle);
  ASSERT_NE(sa->lpSecurityDescriptor, nullptr);
  EXPECT_TRUE(IsValidSecurityDescriptor(sa->lpSecurityDescriptor));
  BOOL present = FALSE, defaulted = FALSE;
  PACL acl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(sa->lpSecurityDescriptor, &present, &acl, &defaulted));
  EXPECT_TRUE(present);
  OSVERSIONINFOW v{};  // only to know which form to expect
  v.dwOSVersionInfoSize = sizeof(v);
  typedef LONG(WINAPI * RtlGetVersionFn)(OSVERSIONINFOW*);
  auto rtl = reinterpret_cast<RtlGetVersionFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
  ASSERT_NE(rtl, nullptr);
  rtl(&v);
  if (HNamedObject::UsesAccessList(static_cast<int>(v.dwMajorVersion), static_cast<int>(v.dwMinorVersion))) {
    ASSERT_NE(acl, nullptr);
    EXPECT_GE(acl->AceCount, 2);
  } else {
    EXPECT_EQ(acl, nullptr);  // no access list: everyone may open
  }
}

TEST(HNamedObjectWin, NamedEventIsSharedByName) {
  const HString name = UniqueName(L"{B71552B0-A3C5-4293-AEAD-CD946DDFCF8D}");
  HEvent first, second;
  ASSERT_EQ(first.CreateNamed(name), 0);
  ASSERT_EQ(second.CreateNamed(name), 0);  // opens the same object
  EXPECT_EQ(second.Wait(50), -2);          // manual reset, not signalled at first
  ASSERT_EQ(first.Set(), 0);
  EXPECT_EQ(second.Wait(1000), 0);
  EXPECT_EQ(first.Wait(50), -2);           // the wait consumed the signal for both
  HANDLE opened = OpenEventW(SYNCHRONIZE, FALSE, (L"Global\\" + std::wstring(name.wstr())).c_str());
  EXPECT_NE(opened, nullptr);
  if (opened) CloseHandle(opened);
}

}  // namespace
