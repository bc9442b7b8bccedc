/*
 * Makes the site's icon bytes: the tab icon is the program's ICO file, and the home-screen icon is
 * the artwork painted at 180 pixels and passed through encodePng. encodePng drops each pixel's
 * alpha byte and joins a COM apartment for the thread. It then drives the imaging factory, a PNG
 * encoder and one frame into a memory stream and reads the stream back as bytes. A failed step
 * leaves a trace and yields empty bytes.
 */
#include "win32/site_icon_images.h"

#include <objbase.h>
#include <wincodec.h>

#include "core/program_icon.h"
#include "win32/failure_trace.h"
#include "win32/scoped.h"

namespace {

// The apartment the imaging component needs on this thread, for as long as it is used.
class ComApartment {
public:
    // S_FALSE, meaning the thread already had this apartment, still succeeds and is balanced by
    // CoUninitialize. RPC_E_CHANGED_MODE fails, and nothing is undone for it.
    ComApartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~ComApartment() {
        if (SUCCEEDED(result_)) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    // Another kind of apartment already on the thread serves as well.
    bool usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }

private:
    HRESULT result_;
};

// A step of making an image: true when it succeeded; a failure leaves its
// trace, and the image is not made.
bool succeeded(const wchar_t* call, HRESULT outcome) {
    if (SUCCEEDED(outcome)) return true;
    traceFailedCall(call, L"the touch icon's PNG", static_cast<unsigned long>(outcome));
    return false;
}

}  // namespace

ByteData encodePng(const std::vector<std::uint8_t>& pixels, int side) {
    // Three bytes a pixel: a PNG without an alpha channel, opaque wherever it is shown.
    const UINT stride = static_cast<UINT>(side) * 3;
    std::vector<BYTE> rows;
    rows.reserve(static_cast<std::size_t>(stride) * side);
    // Keeps the first three bytes of every four and drops alpha. At side 180, the 129,600 input
    // bytes become 97,200, which is 180 rows of 540. A trailing partial pixel is skipped.
    for (std::size_t at = 0; at + 3 < pixels.size(); at += 4) rows.insert(rows.end(), &pixels[at], &pixels[at + 3]);

    ComApartment apartment;
    if (!apartment.usable()) {
        traceFailedCall(L"CoInitializeEx", L"the touch icon's PNG", static_cast<unsigned long>(RPC_E_CHANGED_MODE));
        return {};
    }
    IWICImagingFactory* factoryPointer = nullptr;
    if (!succeeded(L"CoCreateInstance",
                   CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                    reinterpret_cast<void**>(&factoryPointer))))
        return {};
    // From here, each early return releases the COM objects already wrapped, in reverse order.
    const ScopedCom<IWICImagingFactory> factory(factoryPointer);
    IStream* streamPointer = nullptr;
    // With no memory handed in and TRUE, the stream allocates its own memory and frees it when
    // released.
    if (!succeeded(L"CreateStreamOnHGlobal", CreateStreamOnHGlobal(nullptr, TRUE, &streamPointer))) return {};
    const ScopedCom<IStream> stream(streamPointer);
    IWICBitmapEncoder* encoderPointer = nullptr;
    if (!succeeded(L"CreateEncoder", factory.get()->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoderPointer)))
        return {};
    const ScopedCom<IWICBitmapEncoder> encoder(encoderPointer);
    IWICBitmapFrameEncode* framePointer = nullptr;
    if (!succeeded(L"IWICBitmapEncoder::Initialize",
                   encoder.get()->Initialize(stream.get(), WICBitmapEncoderNoCache)) ||
        !succeeded(L"CreateNewFrame", encoder.get()->CreateNewFrame(&framePointer, nullptr)))
        return {};
    const ScopedCom<IWICBitmapFrameEncode> frame(framePointer);

    // SetPixelFormat may swap in the nearest format the encoder supports. Any format other than
    // 24bpp BGR would misread the three-byte rows, so the image is abandoned.
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    if (!succeeded(L"IWICBitmapFrameEncode::Initialize", frame.get()->Initialize(nullptr)) ||
        !succeeded(L"SetSize", frame.get()->SetSize(side, side)) ||
        !succeeded(L"SetPixelFormat", frame.get()->SetPixelFormat(&format)) || format != GUID_WICPixelFormat24bppBGR ||
        !succeeded(L"WritePixels",
                   frame.get()->WritePixels(side, stride, static_cast<UINT>(rows.size()), rows.data())) ||
        !succeeded(L"IWICBitmapFrameEncode::Commit", frame.get()->Commit()) ||
        !succeeded(L"IWICBitmapEncoder::Commit", encoder.get()->Commit()))
        return {};

    STATSTG written{};
    // The 16 MiB cap also keeps the size within the ULONG that Read takes.
    if (!succeeded(L"Stat", stream.get()->Stat(&written, STATFLAG_NONAME)) ||
        written.cbSize.QuadPart > 16 * 1024 * 1024)
        return {};
    ByteData png(static_cast<std::size_t>(written.cbSize.QuadPart), '\0');
    ULONG read = 0;
    const LARGE_INTEGER start{};
    // Encoding left the position at the stream's end, so it returns to the start before the one
    // Read, which must deliver every byte.
    if (!succeeded(L"Seek", stream.get()->Seek(start, STREAM_SEEK_SET, nullptr)) ||
        !succeeded(L"Read", stream.get()->Read(png.data(), static_cast<ULONG>(png.size()), &read)) ||
        read != png.size())
        return {};
    return png;
}

SiteIconImages programSiteIconImages() {
    // The size phones ask a home-screen tile for.
    constexpr int TouchIconSide = 180;
    // Each lambda runs only when called, so neither image is made until it is asked for.
    return {[] { return ByteData(programIconFile(ProgramIconSides)); },  // the program file's own icon
            [] { return encodePng(paintProgramIcon(TouchIconSide), TouchIconSide); }};
}
