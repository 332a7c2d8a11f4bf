#include "qxa_setup_net/firewall.h"

#include <windows.h>
#include <netfw.h>
#include <oleauto.h>

#include "hlog.h"

namespace {

// Releases a COM interface pointer when it leaves scope.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() {
    if (mp_) mp_->Release();
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  T** Out() { return &mp_; }
  T* operator->() const { return mp_; }
  T* Get() const { return mp_; }

 private:
  T* mp_ = nullptr;
};

// A BSTR owned for one call.
class Bstr {
 public:
  explicit Bstr(const HString& text) : mp_(SysAllocString(text.wstr())) {}
  ~Bstr() { SysFreeString(mp_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR Get() const { return mp_; }

 private:
  BSTR mp_;
};

HString Code(HRESULT hr) { return HString(u"0x") + HString(static_cast<int32_t>(hr), 16); }

// The firewall manager's current profile.
HRESULT WindowsFirewallInitialize(INetFwProfile** profile) {
  ComPtr<INetFwMgr> manager;
  HRESULT hr = CoCreateInstance(__uuidof(NetFwMgr), nullptr, CLSCTX_INPROC_SERVER, __uuidof(INetFwMgr),
                                reinterpret_cast<void**>(manager.Out()));
  if (FAILED(hr)) return hr;
  ComPtr<INetFwPolicy> policy;
  hr = manager->get_LocalPolicy(policy.Out());
  if (FAILED(hr)) return hr;
  hr = policy->get_CurrentProfile(profile);
  if (SUCCEEDED(hr) && *profile == nullptr) hr = E_POINTER;
  return hr;
}

// Adds path as an authorised application named name unless it is there and enabled. An
// existing disabled entry for the path is replaced by the new one (Add replaces by path).
HRESULT WindowsFirewallAddApp(INetFwProfile* profile, const HString& path, const HString& name) {
  if (name.empty()) return E_INVALIDARG;
  ComPtr<INetFwAuthorizedApplications> apps;
  HRESULT hr = profile->get_AuthorizedApplications(apps.Out());
  if (FAILED(hr)) return hr;
  if (apps.Get() == nullptr) return E_POINTER;

  const Bstr bstr_path(path);
  {
    ComPtr<INetFwAuthorizedApplication> existing;
    if (SUCCEEDED(apps->Item(bstr_path.Get(), existing.Out())) && existing.Get() != nullptr) {
      VARIANT_BOOL enabled = VARIANT_FALSE;
      if (SUCCEEDED(existing->get_Enabled(&enabled)) && enabled != VARIANT_FALSE) return S_OK;
    }
  }

  ComPtr<INetFwAuthorizedApplication> app;
  hr = CoCreateInstance(__uuidof(NetFwAuthorizedApplication), nullptr, CLSCTX_INPROC_SERVER,
                        __uuidof(INetFwAuthorizedApplication), reinterpret_cast<void**>(app.Out()));
  if (FAILED(hr)) return hr;
  hr = app->put_ProcessImageFileName(bstr_path.Get());
  if (FAILED(hr)) return hr;
  const Bstr bstr_name(name);
  hr = app->put_Name(bstr_name.Get());
  if (FAILED(hr)) return hr;
  return apps->Add(app.Get());
}

}  // namespace

int FirewallOpen(const HString& program_path, const HString& rule_name) {
  if (program_path.empty() || rule_name.empty()) {
    HLOG(3) << u"FirewallOpen  error ,wchar_t szPath=" << program_path << u"wchar_t szContent=" << rule_name;
    return kFirewallMissingArgs;
  }

  const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(init) && init != RPC_E_CHANGED_MODE) {
    HLOG(3) << u"CoInitialize  error HR=" << Code(init);
    return kFirewallNoCom;
  }
  // RPC_E_CHANGED_MODE: the thread already lives in another apartment, which serves as well;
  // only a successful initialisation of our own is undone.
  const bool uninitialise = SUCCEEDED(init);

  int result = kFirewallOk;
  {
    ComPtr<INetFwProfile> profile;
    HRESULT hr = WindowsFirewallInitialize(profile.Out());
    if (FAILED(hr)) {
      HLOG(3) << u"WindowsFirewallInitialize  error HR=" << Code(hr);
      result = kFirewallNoProfile;
    } else {
      hr = WindowsFirewallAddApp(profile.Get(), program_path, rule_name);
      if (FAILED(hr)) {
        HLOG(3) << u"WindowsFirewallAddApp  error HR=" << Code(hr);
        result = kFirewallAddFailed;
      }
    }
  }
  if (uninitialise) CoUninitialize();
  return result;
}
