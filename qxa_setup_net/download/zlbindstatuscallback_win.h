// The bind-status callback through which the URL moniker reports progress to a sink.
#pragma once

#include <windows.h>
#include <urlmon.h>

#include "hfiledownloadcallback.h"

namespace HProcess {

// Hands each progress notification to the sink and aborts the transfer (E_ABORT) when the
// sink's cancel flag is set. Every other notification is E_NOTIMPL. The object deletes
// itself when its count drops to 0; its creator holds the first reference and keeps it
// for the whole transfer. Used on the calling thread only, so the count is a plain int.
class ZLBindStatusCallback : public IBindStatusCallback {
public:
    explicit ZLBindStatusCallback(HFileDownloadCallBack* sink) : mp_sink(sink) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE OnStartBinding(DWORD, IBinding*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPriority(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnLowResource(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnProgress(ULONG progress, ULONG progress_max, ULONG status_code,
                                         LPCWSTR status_text) override;
    HRESULT STDMETHODCALLTYPE OnStopBinding(HRESULT, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetBindInfo(DWORD*, BINDINFO*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE OnObjectAvailable(REFIID, IUnknown*) override { return E_NOTIMPL; }

    // Later notifications go nowhere (the sink's owner is done with the transfer).
    void DetachSink() { mp_sink = nullptr; }

private:
    virtual ~ZLBindStatusCallback() = default;  // only Release deletes

    HFileDownloadCallBack* mp_sink;  // not owned
    int32_t mi_count = 1;            // the creator's reference
};

}  // namespace HProcess
