/*
 * Decodes PNG bytes through Windows Imaging Component: a memory stream feeds a decoder, and a
 * format converter turns the decoder's first frame into 32-bit RGBA that is copied into the
 * result. Each step runs only if every step before it succeeded, so hr and the null checks carry
 * the first failure to the end, where rgba is left empty. The header fields come from png_header
 * whatever the decoder does.
 */
#include <windows.h>

#include <objbase.h>
#include <shlwapi.h>
#include <wincodec.h>

#include "png_decoding/png_decoding.hpp"

namespace fennick::testing {

DecodedPng decode_png(const std::string& bytes) {
    DecodedPng d = png_header(bytes);
    // COM is initialised for this call and undone at the end only when that succeeded (S_FALSE
    // included), so the init and uninit calls stay balanced.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    IWICImagingFactory* factory = nullptr;
    IStream* stream = SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<UINT>(bytes.size()));
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICFormatConverter* converter = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory));
    if (SUCCEEDED(hr) && stream)
        hr = factory->CreateDecoderFromStream(stream, nullptr, WICDecodeMetadataCacheOnDemand, &decoder);
    if (SUCCEEDED(hr) && decoder) hr = decoder->GetFrame(0, &frame);
    if (SUCCEEDED(hr) && frame) hr = factory->CreateFormatConverter(&converter);
    if (SUCCEEDED(hr) && converter)
        hr = converter->Initialize(frame, GUID_WICPixelFormat32bppRGBA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom);
    UINT w = 0, h = 0;
    if (SUCCEEDED(hr) && converter) hr = converter->GetSize(&w, &h);
    if (SUCCEEDED(hr) && converter) {
        // Rows are packed at 4 bytes per pixel, so a 3x2 image takes 24 bytes with a stride of 12.
        d.rgba.resize(size_t{w} * h * 4);
        hr = converter->CopyPixels(nullptr, w * 4, static_cast<UINT>(d.rgba.size()),
                                   reinterpret_cast<BYTE*>(d.rgba.data()));
        if (FAILED(hr)) d.rgba.clear();
    }
    // Every interface that was obtained is released, in the reverse order of creation; the null
    // pointers left by failed steps are skipped.
    for (IUnknown* p :
         {static_cast<IUnknown*>(converter), static_cast<IUnknown*>(frame), static_cast<IUnknown*>(decoder),
          static_cast<IUnknown*>(stream), static_cast<IUnknown*>(factory)})
        if (p) p->Release();
    if (SUCCEEDED(com)) CoUninitialize();
    return d;
}

}  // namespace fennick::testing
