// PNG through the Windows Imaging Component: the encoder writes into a memory stream, which is then
// handed to the sink in pieces.
#include "platform/png_writer.hpp"

#include <windows.h>

#include <objbase.h>
#include <shlwapi.h>
#include <wincodec.h>

#include <algorithm>
#include <utility>

#include "platform/windows/system_error.hpp"

namespace fennick::platform {
namespace {

constexpr size_t PNG_BUFFER_SIZE = 8192;

template <class T>
struct Com {
    T* p = nullptr;
    ~Com() {
        if (p) p->Release();
    }
    T** out() { return &p; }
    T* operator->() const { return p; }
};

// COM for this thread for as long as the encoding runs; a thread already in COM keeps its model.
struct ComScope {
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ~ComScope() {
        if (SUCCEEDED(hr)) CoUninitialize();
    }
};

Error hresult_error(HRESULT hr) { return windows_error(static_cast<DWORD>(hr)); }

}  // namespace

Result<void> write_png(const std::string& rgba, std::uint32_t width, std::uint32_t height, const PngSink& sink,
                       PngStage* stage) {
    *stage = PngStage::header;
    const ComScope com;
    Com<IWICImagingFactory> factory;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(factory.out()));
    if (FAILED(hr)) return hresult_error(hr);
    Com<IStream> stream;
    stream.p = SHCreateMemStream(nullptr, 0);
    if (!stream.p) return Error::make("out of memory");
    Com<IWICBitmapEncoder> encoder;
    hr = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.out());
    if (SUCCEEDED(hr)) hr = encoder->Initialize(stream.p, WICBitmapEncoderNoCache);
    Com<IWICBitmapFrameEncode> frame;
    if (SUCCEEDED(hr)) hr = encoder->CreateNewFrame(frame.out(), nullptr);
    if (SUCCEEDED(hr)) hr = frame->Initialize(nullptr);
    if (SUCCEEDED(hr)) hr = frame->SetSize(width, height);
    // BGRA is the order every PNG encoder of WIC takes (wine's has no RGBA).
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
    if (SUCCEEDED(hr)) hr = frame->SetPixelFormat(&format);
    if (FAILED(hr)) return hresult_error(hr);
    // The encoder may only offer a neighbouring format; the pixels would then be misread.
    if (!IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA)) return Error::make("the PNG encoder has no 8-bit BGRA");

    *stage = PngStage::data;
    // A band of rows at a time, red and blue swapped: the copy stays small whatever the image.
    const size_t stride = size_t{width} * 4;
    const UINT band_rows = static_cast<UINT>(std::max<size_t>(1, (size_t{1} << 20) / stride));
    std::string band;
    for (UINT row = 0; row < height && SUCCEEDED(hr); row += band_rows) {
        const UINT rows = std::min(band_rows, height - row);
        band.assign(rgba, size_t{row} * stride, size_t{rows} * stride);
        for (size_t i = 0; i < band.size(); i += 4) std::swap(band[i], band[i + 2]);
        hr = frame->WritePixels(rows, static_cast<UINT>(stride), static_cast<UINT>(band.size()),
                                reinterpret_cast<BYTE*>(band.data()));
    }
    if (SUCCEEDED(hr)) hr = frame->Commit();
    if (SUCCEEDED(hr)) hr = encoder->Commit();
    if (FAILED(hr)) return hresult_error(hr);

    const LARGE_INTEGER start{};
    hr = stream->Seek(start, STREAM_SEEK_SET, nullptr);
    if (FAILED(hr)) return hresult_error(hr);
    char buffer[PNG_BUFFER_SIZE];
    for (;;) {
        ULONG n = 0;
        hr = stream->Read(buffer, sizeof buffer, &n);
        if (FAILED(hr)) return hresult_error(hr);
        if (n == 0) break;
        FENNICK_TRY(sink(std::string_view(buffer, n)));
    }
    return {};
}

}  // namespace fennick::platform
