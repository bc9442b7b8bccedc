// Each edition's window at the display's DPI (the test command runs this at
// 96, 120, 144 and 192 DPI, through at_each_dpi.sh): every length of the
// 96-DPI layout scaled by DPI / 96, and every control's text whole in its
// own font; and the window laid out anew when it moves to a monitor of
// another DPI. A picture of each window goes to ARTIFACTS_DIR when set.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "core/control_ids.h"
#include "core/program_icon.h"
#include "core/qr_code.h"
#include "expected_layout.h"
#include "program_under_test.h"
#include "window_probe_client.h"

namespace {

struct Edition {
    const char* pathVariable;
    const wchar_t* name;
    const std::vector<ExpectedControl>* controls;
    SIZE outer96;
};

void PrintTo(const Edition& edition, std::ostream* out) { *out << edition.pathVariable; }

const Edition editions[] = {
    {"RELAY_LITE_EXE", L"hotkey_relay_lite", &liteControls, liteOuterSize},
    {"RELAY_FULL_EXE", L"hotkey_relay", &fullControls, fullOuterSize},
};

int scaled(int value, int dpi) { return MulDiv(value, dpi, 96); }

int screenDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

SIZE clientSize(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    return {client.right, client.bottom};
}

// The client area the window's 96-DPI outer size leaves inside the frame at 96 DPI.
SIZE clientSizeAt96(HWND window, SIZE outer96) {
    RECT frame{};
    AdjustWindowRectExForDpi(&frame, static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)), FALSE,
                             static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)), 96);
    return {outer96.cx - (frame.right - frame.left), outer96.cy - (frame.bottom - frame.top)};
}

const ExpectedControl* expectedRow(const Edition& edition, int controlIdentifier) {
    for (const ExpectedControl& row : *edition.controls)
        if (identifier(row.id) == controlIdentifier) return &row;
    return nullptr;
}

// Each control where its 96-DPI rectangle lands at the DPI (each edge within
// a pixel), inside the client area; an edit box at least as tall as scaled.
void expectControlsScaled(const ProgramUnderTest& program, const Edition& edition, int dpi) {
    const SIZE client = clientSize(program.mainWindow());
    for (const ExpectedControl& row : *edition.controls) {
        SCOPED_TRACE(static_cast<int>(row.id));
        HWND control = program.control(identifier(row.id));
        ASSERT_TRUE(control);
        const RECT rect = rectInParent(control);
        EXPECT_EQ(rect.left, scaled(row.x, dpi));
        EXPECT_EQ(rect.top, scaled(row.y, dpi));
        EXPECT_EQ(rect.right, scaled(row.x + row.width, dpi));
        if (row.height) {
            EXPECT_EQ(rect.bottom, scaled(row.y + row.height, dpi));
        } else {
            EXPECT_GE(rect.bottom, scaled(row.y + 23, dpi) - 1);
        }
        EXPECT_LE(rect.right, client.cx);
        EXPECT_LE(rect.bottom, client.cy);
    }
}

// No control's text is cut: it fits the control's client area, less a push
// button's or group box's one-pixel frame and an edit box's margins.
void expectTextsWhole(const std::vector<ControlFit>& fits, const Edition& edition) {
    ASSERT_EQ(fits.size(), edition.controls->size());
    for (const ControlFit& fit : fits) {
        const ExpectedControl* row = expectedRow(edition, fit.identifier);
        ASSERT_TRUE(row) << fit.identifier;
        SCOPED_TRACE(static_cast<int>(row->id));
        const bool framed = _wcsicmp(row->className, L"Button") == 0;
        const int frame = framed ? 2 : 0;
        EXPECT_LE(fit.textWidth, fit.clientWidth - frame - fit.leftMargin - fit.rightMargin);
        EXPECT_LE(fit.textHeight, fit.clientHeight - frame);
    }
}

// A picture of the window, as a 24-bit BMP file.
void saveWindowPicture(HWND window, const std::wstring& path) {
    RECT outer;
    GetWindowRect(window, &outer);
    const int width = outer.right - outer.left, height = outer.bottom - outer.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, outer.left, outer.top, SRCCOPY);
    GdiFlush();
    const DWORD imageBytes = static_cast<DWORD>((width * 3 + 3) / 4 * 4 * height);
    BITMAPFILEHEADER file{0x4D42, static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + imageBytes),
                          0, 0, sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)};
    if (FILE* out = _wfopen(path.c_str(), L"wb")) {
        std::fwrite(&file, sizeof file, 1, out);
        std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out);
        std::fwrite(bits, 1, imageBytes, out);
        std::fclose(out);
    }
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

class DpiWindowTest : public ::testing::TestWithParam<Edition> {
protected:
    void SetUp() override {
        ASSERT_FALSE(environmentPath(GetParam().pathVariable).empty());
        ASSERT_FALSE(environmentPath("WINDOW_PROBE_DLL").empty());
        // The DPI the run was set up for, when it says: the registry change took.
        if (const char* wanted = std::getenv("RELAY_DPI")) {
            ASSERT_EQ(screenDpi(), std::atoi(wanted));
        }
    }
};

TEST_P(DpiWindowTest, LaysOutEveryControlScaledWithItsTextWhole) {
    const Edition& edition = GetParam();
    const int dpi = screenDpi();
    ProgramUnderTest program(environmentPath(edition.pathVariable));
    HWND window = program.mainWindow();
    ASSERT_TRUE(window);
    waitFor([] { return false; }, 1000);  // the skin and the address are drawn after the window shows

    const SIZE client = clientSize(window), client96 = clientSizeAt96(window, edition.outer96);
    EXPECT_NEAR(client.cx, scaled(client96.cx, dpi), 1);
    EXPECT_NEAR(client.cy, scaled(client96.cy, dpi), 1);
    expectControlsScaled(program, edition, dpi);
    WindowProbe probe(program);
    ASSERT_TRUE(probe.isIn());
    expectTextsWhole(probe.controlFits(), edition);

    const std::wstring artifacts = environmentPath("ARTIFACTS_DIR");
    if (!artifacts.empty()) {
        saveWindowPicture(window, artifacts + L"\\" + edition.name + L"-" + std::to_wstring(dpi) + L"dpi.bmp");
    }
}

TEST_P(DpiWindowTest, MovingToAMonitorOfAnotherDpiLaysTheWindowOutForIt) {
    const Edition& edition = GetParam();
    const int dpi = screenDpi();
    ProgramUnderTest program(environmentPath(edition.pathVariable));
    HWND window = program.mainWindow();
    ASSERT_TRUE(window);
    WindowProbe probe(program);
    ASSERT_TRUE(probe.isIn());
    RECT before;
    GetWindowRect(window, &before);
    const std::vector<ControlFit> fitsBefore = probe.controlFits();

    // The figures are asked for after the move: they come once the window has
    // done with it. To the next larger scaling: Wine draws the frame at its one
    // DPI, so at a smaller one the frame would leave less client area than the
    // layout needs, and the desktop holds no window much larger.
    const int other = dpi + 24;
    probe.moveToMonitorOfDpi(other, POINT{40, 30});
    const std::vector<ControlFit> fitsMoved = probe.controlFits();
    expectTextsWhole(fitsMoved, edition);
    ASSERT_EQ(fitsMoved.size(), fitsBefore.size());
    for (std::size_t i = 0; i < fitsMoved.size(); ++i) {  // fonts made for the new DPI
        SCOPED_TRACE(fitsMoved[i].identifier);
        EXPECT_NEAR(fitsMoved[i].textHeight, MulDiv(fitsBefore[i].textHeight, other, dpi), 2);
    }
    RECT moved;
    GetWindowRect(window, &moved);
    EXPECT_EQ(moved.left, 40) << "placed where the system suggests";
    EXPECT_EQ(moved.top, 30);
    expectControlsScaled(program, edition, other);

    // Back on a monitor of the first DPI: the window as it was.
    probe.moveToMonitorOfDpi(dpi, POINT{static_cast<short>(before.left), static_cast<short>(before.top)});
    const std::vector<ControlFit> fitsBack = probe.controlFits();
    expectTextsWhole(fitsBack, edition);
    RECT after;
    GetWindowRect(window, &after);
    EXPECT_TRUE(EqualRect(&after, &before));
    expectControlsScaled(program, edition, dpi);
    for (std::size_t i = 0; i < fitsBack.size() && i < fitsBefore.size(); ++i)
        EXPECT_EQ(fitsBack[i].textHeight, fitsBefore[i].textHeight) << fitsBack[i].identifier;
}

// The screen's pixels in a rectangle, 4 bytes each (blue, green, red, unused), top row first.
std::vector<std::uint8_t> screenPixels(const RECT& area) {
    const int width = area.right - area.left, height = area.bottom - area.top;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS);
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

TEST_P(DpiWindowTest, TheTrayIconIsTheArtworkPaintedAtTheSizeTheDisplayAsksFor) {
    const int dpi = screenDpi();
    ProgramUnderTest program(environmentPath(GetParam().pathVariable));
    ASSERT_TRUE(program.mainWindow());
    PostMessageW(program.mainWindow(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(waitFor([&] { return !IsWindowVisible(program.mainWindow()); }));
    waitFor([] { return false; }, 1000);  // the notification area draws the new icon

    // Wine's desktop draws the notification area at the right end of its
    // taskbar: the icon is where the square's shade lies (a red channel of 30).
    const auto bars = topLevelWindows(L"Shell_TrayWnd");
    ASSERT_FALSE(bars.empty());
    RECT bar;
    GetWindowRect(bars.front(), &bar);
    bar.left = std::max(bar.left, bar.right - scaled(200, dpi));
    const int width = bar.right - bar.left;
    const std::vector<std::uint8_t> shown = screenPixels(bar);
    RECT icon{width, bar.bottom, -1, -1};
    for (int y = 0; y < bar.bottom - bar.top; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* pixel = &shown[(static_cast<std::size_t>(y) * width + x) * 4];
            if (pixel[2] != 30 || pixel[0] < 100) continue;
            icon = {std::min<LONG>(icon.left, x), std::min<LONG>(icon.top, y), std::max<LONG>(icon.right, x + 1),
                    std::max<LONG>(icon.bottom, y + 1)};
        }
    const int side = GetSystemMetricsForDpi(SM_CXSMICON, static_cast<UINT>(dpi));
    ASSERT_EQ(icon.right - icon.left, side) << "the icon's width at " << dpi << " DPI";
    ASSERT_EQ(icon.bottom - icon.top, side);

    // Pixel for pixel the artwork painted at that size, not a smaller one stretched.
    const std::vector<std::uint8_t> painted = paintProgramIcon(side);
    int different = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            for (int channel = 0; channel < 3; ++channel)
                different += shown[((static_cast<std::size_t>(icon.top) + y) * width + icon.left + x) * 4 + channel] !=
                             painted[(static_cast<std::size_t>(y) * side + x) * 4 + channel];
    EXPECT_EQ(different, 0);
}

// The code as the part shows it on screen: only black and white, each module
// a square of the same whole number of pixels, as large at every DPI, with
// its light quiet zone of 4 modules, and module for module the code.
void expectCodeDrawnSharp(HWND part, const QrCode& code, int dpi) {
    RECT area;
    GetWindowRect(part, &area);
    const int width = area.right - area.left, height = area.bottom - area.top;
    const std::vector<std::uint8_t> shown = screenPixels(area);
    auto pixel = [&](int x, int y) { return &shown[(static_cast<std::size_t>(y) * width + x) * 4]; };
    RECT dark{width, height, -1, -1};
    int grey = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = pixel(x, y);
            const bool black = p[0] == 0 && p[1] == 0 && p[2] == 0, white = p[0] == 255 && p[1] == 255 && p[2] == 255;
            grey += !black && !white;
            if (black) dark = {std::min<LONG>(dark.left, x), std::min<LONG>(dark.top, y),
                               std::max<LONG>(dark.right, x + 1), std::max<LONG>(dark.bottom, y + 1)};
        }
    EXPECT_EQ(grey, 0) << "only black and white: no blurred edge";
    // The finders make the dark modules' bounds the code's own.
    const int module = (dark.right - dark.left) / code.size;
    ASSERT_GT(module, 0);
    EXPECT_EQ(dark.right - dark.left, module * code.size) << "modules of whole pixels";
    EXPECT_EQ(dark.bottom - dark.top, module * code.size);
    EXPECT_GE(module * code.size, scaled(150, dpi)) << "as large at every DPI";
    EXPECT_GE(std::min({dark.left, dark.top, width - dark.right, height - dark.bottom}), 4 * module)
        << "the quiet zone";
    int wrong = 0;
    for (int y = 0; y < module * code.size; ++y)
        for (int x = 0; x < module * code.size; ++x)
            wrong += (pixel(dark.left + x, dark.top + y)[0] == 0) != code.isDark(x / module, y / module);
    EXPECT_EQ(wrong, 0) << "not the address's code, module for module";
}

// The texts of the QR code's window whole in their parts.
void expectQrTextsWhole(const std::vector<ControlFit>& fits) {
    ASSERT_EQ(fits.size(), 3u);
    for (const ControlFit& fit : fits) {
        SCOPED_TRACE(fit.identifier);
        EXPECT_LE(fit.textWidth, fit.clientWidth);
        EXPECT_LE(fit.textHeight, fit.clientHeight);
    }
}

// The QR code's window at the DPI: the code of the address the window shows,
// sharp, with the address and the line under it whole; the same when it moves
// to a monitor of another DPI. A picture of the window, and the text it must
// decode to, go to ARTIFACTS_DIR, where at_each_dpi.sh reads the picture with
// zbarimg as a phone's camera would.
TEST_P(DpiWindowTest, TheQrCodeWindowShowsTheAddressSharpForAPhonesCamera) {
    const Edition& edition = GetParam();
    const int dpi = screenDpi();
    ProgramUnderTest program(environmentPath(edition.pathVariable));
    ASSERT_TRUE(program.mainWindow());
    HWND qr = program.openQrWindow();
    ASSERT_TRUE(qr);
    waitFor([] { return false; }, 500);  // drawn

    // The code of the address the page is served at, the address line's. On a
    // PC with no network (a run in a namespace of its own) there is none to scan.
    const std::wstring line = textOf(program.control(identifier(ControlId::超级链接框1)));
    const std::wstring url = textOf(ProgramUnderTest::qrPart(qr, QrWindowPart::Address));
    HWND part = ProgramUnderTest::qrPart(qr, QrWindowPart::Code);
    if (line == L"未连接网络") {
        EXPECT_EQ(url, line);
        EXPECT_FALSE(IsWindowVisible(part));
        GTEST_SKIP() << "no network: no code to read";
    }
    EXPECT_EQ(url, L"http://" + line + L"/");
    ASSERT_TRUE(part && IsWindowVisible(part));
    const std::optional<QrCode> code = encodeQrCode(std::string(url.begin(), url.end()));
    ASSERT_TRUE(code);
    expectCodeDrawnSharp(part, *code, dpi);
    WindowProbe probe(program, qr);
    ASSERT_TRUE(probe.isIn());
    const std::vector<ControlFit> fits = probe.controlFits();
    expectQrTextsWhole(fits);

    const std::wstring artifacts = environmentPath("ARTIFACTS_DIR");
    if (!artifacts.empty()) {
        const std::wstring picture = artifacts + L"\\" + edition.name + L"-qr-" + std::to_wstring(dpi) + L"dpi";
        saveWindowPicture(qr, picture + L".bmp");
        if (FILE* text = _wfopen((picture + L".txt").c_str(), L"wb")) {
            std::fputs(std::string(url.begin(), url.end()).c_str(), text);
            std::fclose(text);
        }
    }

    // On a monitor of the next larger scaling: laid out anew, the code as sharp.
    const int other = dpi + 24;
    probe.moveToMonitorOfDpi(other, POINT{40, 30});
    const std::vector<ControlFit> moved = probe.controlFits();
    expectQrTextsWhole(moved);
    for (std::size_t i = 0; i < moved.size() && i < fits.size(); ++i) {
        SCOPED_TRACE(moved[i].identifier);
        EXPECT_NEAR(moved[i].clientWidth, MulDiv(fits[i].clientWidth, other, dpi), 2);
        EXPECT_NEAR(moved[i].textHeight, MulDiv(fits[i].textHeight, other, dpi), 2);
    }
    waitFor([] { return false; }, 300);  // drawn
    expectCodeDrawnSharp(part, *code, other);
}

INSTANTIATE_TEST_SUITE_P(Editions, DpiWindowTest, ::testing::ValuesIn(editions),
                         [](const ::testing::TestParamInfo<Edition>& info) {
                             return std::string(info.param.pathVariable) == "RELAY_LITE_EXE" ? "Lite" : "Full";
                         });

}  // namespace
