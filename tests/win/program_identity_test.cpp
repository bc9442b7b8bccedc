// What the system reads from each program's file to name it: the version
// resource (the firewall's prompt, the file's properties, the task manager)
// and the Windows versions and DPI awareness its manifest declares, as the
// system parses them. RELAY_VERSION is the project's version
// (major.minor.patch), which both carry.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "program_under_test.h"

namespace {

// Each edition's executable is found through its environment variable; name must match
// InternalName and, with ".exe" added, OriginalFilename, while description must match
// FileDescription.
struct Edition {
    const char* pathVariable;
    const wchar_t* name;
    const wchar_t* description;
};

const Edition editions[] = {
    {"RELAY_FULL_EXE", L"hotkey_relay", L"Tavrelo 播放器遥控"},
    {"RELAY_LITE_EXE", L"hotkey_relay_lite", L"Tavrelo 播放器遥控（简易版）"},
};

// One entry of the \VarFileInfo\Translation value: a language ID then a code page, two WORDs;
// versionString reads only the first entry.
struct Translation {
    WORD language, codePage;
};

// A string of the resource's first (and only) translation.
std::wstring versionString(std::vector<BYTE>& info, const wchar_t* name) {
    Translation* translation = nullptr;
    UINT size = 0;
    // A missing value or one shorter than a single entry gives a marker string, so the failing
    // EXPECT_EQ shows which lookup failed rather than an empty string.
    if (!VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &size) ||
        size < sizeof(Translation))
        return L"(no translation)";
    wchar_t path[128];
    // The two WORDs become eight lowercase hex digits, e.g. language 0x0409 and code page 0x04b0
    // give "\StringFileInfo\040904b0\ProductName".
    std::swprintf(path, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translation->language, translation->codePage, name);
    wchar_t* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info.data(), path, reinterpret_cast<void**>(&value), &length)) return L"(none)";
    // The returned length may or may not count the terminating null; one trailing null is dropped
    // so either form compares equal, e.g. length 8 with value[7] == 0 keeps 7 characters.
    return std::wstring(value, length && !value[length - 1] ? length - 1 : length);
}

// The project's version as the resources write it: four numbers, the last 0.
struct ProjectVersion {
    unsigned major = 0, minor = 0, patch = 0;
    std::wstring text() const {
        return std::to_wstring(major) + L"." + std::to_wstring(minor) + L"." + std::to_wstring(patch) + L".0";
    }
};

ProjectVersion projectVersion() {
    ProjectVersion version;
    const char* text = std::getenv("RELAY_VERSION");
    // All three numbers must parse: "1.2" makes sscanf return 2, records a non-fatal failure and
    // leaves patch at 0.
    if (!text || std::sscanf(text, "%u.%u.%u", &version.major, &version.minor, &version.patch) != 3)
        ADD_FAILURE() << "RELAY_VERSION (major.minor.patch) is not set";
    return version;
}

TEST(ProgramIdentity, EachProgramNamesItselfInItsVersionResource) {
    const ProjectVersion version = projectVersion();
    for (const Edition& edition : editions) {
        SCOPED_TRACE(edition.pathVariable);
        const std::wstring path = environmentPath(edition.pathVariable);
        ASSERT_FALSE(path.empty());
        // GetFileVersionInfoSizeW returns 0 when the file has no version resource, so the empty
        // buffer is what the next line catches.
        std::vector<BYTE> info(GetFileVersionInfoSizeW(path.c_str(), nullptr));
        ASSERT_FALSE(info.empty()) << "no version resource";
        ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));

        EXPECT_EQ(versionString(info, L"ProductName"), L"Tavrelo");
        EXPECT_EQ(versionString(info, L"FileDescription"), edition.description);
        EXPECT_EQ(versionString(info, L"InternalName"), edition.name);
        EXPECT_EQ(versionString(info, L"OriginalFilename"), std::wstring(edition.name) + L".exe");
        EXPECT_EQ(versionString(info, L"LegalCopyright"), L"Copyright © Ostrevan");
        EXPECT_EQ(versionString(info, L"FileVersion"), version.text());
        EXPECT_EQ(versionString(info, L"ProductVersion"), version.text());

        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT size = 0;
        ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &size));
        EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
        for (const auto& [mostSignificant, leastSignificant] :
             {std::pair{fixed->dwFileVersionMS, fixed->dwFileVersionLS},
              std::pair{fixed->dwProductVersionMS, fixed->dwProductVersionLS}}) {
            // The fixed block packs four 16-bit numbers into two DWORDs, major and minor in the
            // high one, patch and the trailing 0 in the low one: 1.2.3 must give 0x00010002 and
            // 0x00030000, for the file and the product version alike.
            EXPECT_EQ(mostSignificant, version.major << 16 | version.minor);
            EXPECT_EQ(leastSignificant, version.patch << 16);
        }
        EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
    }
}

// The program's manifest as the system parses it; released with the scope.
class ManifestContext {
public:
    // Resource ID 1 is the manifest the system uses when it starts an executable; CreateActCtxW
    // returns INVALID_HANDLE_VALUE when that manifest does not parse, which callers assert on.
    explicit ManifestContext(const std::wstring& path) {
        ACTCTXW context{};
        context.cbSize = sizeof context;
        context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
        context.lpSource = path.c_str();
        context.lpResourceName = MAKEINTRESOURCEW(1);
        handle_ = CreateActCtxW(&context);
    }
    ~ManifestContext() {
        if (handle_ != INVALID_HANDLE_VALUE) ReleaseActCtx(handle_);
    }
    ManifestContext(const ManifestContext&) = delete;
    ManifestContext& operator=(const ManifestContext&) = delete;
    HANDLE get() const { return handle_; }

private:
    // Either a live activation context or INVALID_HANDLE_VALUE; only the former is released.
    HANDLE handle_;
};

// The manifest's text as the file carries it.
std::string manifestOf(const std::wstring& path) {
    // Loaded only for its resources, so none of the program's code runs and its imports are not
    // resolved.
    HMODULE file = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!file) return {};
    std::string text;
    // If the file fails to load or has no such manifest, the result is empty and every search
    // below fails.
    if (HRSRC found = FindResourceW(file, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)))  // RT_MANIFEST
        if (HGLOBAL loaded = LoadResource(file, found))
            text.assign(static_cast<const char*>(LockResource(loaded)), SizeofResource(file, found));
    FreeLibrary(file);
    return text;
}

TEST(ProgramIdentity, EachManifestDeclaresWindows7To11AndTheVersion) {
    const char* windows7To11[] = {
        "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // 7
        "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // 8
        "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // 8.1
        "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // 10 and 11
    };
    for (const Edition& edition : editions) {
        SCOPED_TRACE(edition.pathVariable);
        const std::wstring path = environmentPath(edition.pathVariable);
        const std::string manifest = manifestOf(path);
        for (const char* id : windows7To11) EXPECT_NE(manifest.find(id), std::string::npos) << id;
        const std::wstring version = projectVersion().text();
        // The version is narrowed one wchar_t at a time, which is exact because it holds only
        // digits and dots.
        EXPECT_NE(manifest.find("name=\"HotkeyRelay\" version=\"" + std::string(version.begin(), version.end()) + "\""),
                  std::string::npos);

        // The system parses it and finds as many supported versions. (Only the
        // count: the layout of each entry differs between system versions.)
        ManifestContext activation(path);
        ASSERT_NE(activation.get(), INVALID_HANDLE_VALUE) << "the manifest does not parse: " << GetLastError();
        // ElementCount sits at the start of the structure; QueryActCtxW fails, and the assertion
        // with it, if 4096 bytes cannot hold the whole answer.
        std::vector<BYTE> buffer(4096);
        SIZE_T written = 0;
        ASSERT_TRUE(QueryActCtxW(0, activation.get(), nullptr, CompatibilityInformationInActivationContext,
                                 buffer.data(), buffer.size(), &written));
        // It must equal the four IDs above, so one extra or missing supportedOS entry fails the
        // test.
        EXPECT_EQ(reinterpret_cast<const ACTIVATION_CONTEXT_COMPATIBILITY_INFORMATION*>(buffer.data())->ElementCount,
                  std::size(windows7To11));
    }
}

// Per-monitor DPI awareness: the second form on Windows 10 from 1703 on, the
// first before it; "true/pm" for Windows 8.1 (per monitor) down to 7 (the system's DPI).
TEST(ProgramIdentity, EachManifestDeclaresPerMonitorDpiAwarenessWithItsFallbacks) {
    for (const Edition& edition : editions) {
        SCOPED_TRACE(edition.pathVariable);
        ManifestContext activation(environmentPath(edition.pathVariable));
        ASSERT_NE(activation.get(), INVALID_HANDLE_VALUE);
        auto setting = [&](const wchar_t* settingsNamespace, const wchar_t* name) {
            wchar_t value[64] = {};
            SIZE_T written = 0;
            // The buffer size is given in characters; a failed query, such as an absent setting,
            // yields an empty string for the comparison to report.
            if (!QueryActCtxSettingsW(0, activation.get(), settingsNamespace, name, value, 64, &written))
                return std::wstring();
            return std::wstring(value);
        };
        EXPECT_EQ(setting(L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness"),
                  L"PerMonitorV2, PerMonitor");
        EXPECT_EQ(setting(L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware"), L"true/pm");
    }
}

}  // namespace
