#include <windows.h>
#include <urlmon.h>

#include "qxa_setup_net/download/download_engines.h"
#include "qxa_setup_net/download/zlbindstatuscallback_win.h"

namespace HProcess {

namespace {
// {79EAC9C1-BAF9-11CE-8C82-00AA004BA90B}
constexpr IID kIidBindStatusCallback = {0x79EAC9C1, 0xBAF9, 0x11CE,
                                        {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};
// {00000000-0000-0000-C000-000000000046}
constexpr IID kIidUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
}  // namespace

HRESULT STDMETHODCALLTYPE ZLBindStatusCallback::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualIID(riid, kIidUnknown) || IsEqualIID(riid, kIidBindStatusCallback)) {
        *object = static_cast<IBindStatusCallback*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE ZLBindStatusCallback::AddRef() { return static_cast<ULONG>(++mi_count); }

ULONG STDMETHODCALLTYPE ZLBindStatusCallback::Release() {
    const int32_t left = --mi_count;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

HRESULT STDMETHODCALLTYPE ZLBindStatusCallback::OnProgress(ULONG progress, ULONG progress_max, ULONG,
                                                           LPCWSTR) {
    if (mp_sink) {
        mp_sink->OnProgress(static_cast<int32_t>(progress), static_cast<int32_t>(progress_max));
        if (mp_sink->mb_cancel_requested.load()) return E_ABORT;
    }
    return S_OK;
}

}  // namespace HProcess

namespace {

using UrlDownloadToFileFn = HRESULT(WINAPI*)(IUnknown*, LPCWSTR, LPCWSTR, DWORD, IBindStatusCallback*);

// The library by its full path in the system folder: never a copy lying next to the program.
// Its own imports follow the process's search order, which start-up limits to that folder.
// Bound on first use and kept until exit: an aborted transfer can leave the library's
// worker threads running after the call returns, so it must never be unloaded under them.
UrlDownloadToFileFn BindUrlDownloadToFile() {
    static const UrlDownloadToFileFn function = []() -> UrlDownloadToFileFn {
        wchar_t folder[MAX_PATH];
        const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
        if (length == 0 || length >= MAX_PATH) return nullptr;
        HString path(folder, length);
        path.Append(HString(u"\\URLMon.dll"));
        HMODULE library = LoadLibraryExW(path.wstr(), nullptr, 0);
        if (!library) return nullptr;
        auto found = reinterpret_cast<UrlDownloadToFileFn>(
            reinterpret_cast<void*>(GetProcAddress(library, "URLDownloadToFileW")));
        if (!found) FreeLibrary(library);
        return found;
    }();
    return function;
}

}  // namespace

int ZDownloadWithIE(const HString& url, const HString& path, HProcess::HFileDownloadCallBack* sink) {
    const UrlDownloadToFileFn download = BindUrlDownloadToFile();
    if (!download) return -100;
    // Our reference is released only after the call, so the library's add-ref and release
    // pairs cannot destroy the callback during it. Should the library still hold the
    // callback afterwards, it no longer reaches the caller's sink.
    HProcess::ZLBindStatusCallback* callback = sink ? new HProcess::ZLBindStatusCallback(sink) : nullptr;
    const HRESULT result = download(nullptr, url.wstr(), path.wstr(), 0, callback);
    if (callback) {
        callback->DetachSink();
        callback->Release();
    }
    return static_cast<int>(result);
}
