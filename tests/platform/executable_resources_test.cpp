// The executable's resources (src/app/resources/fennick.rc, linked into this test as into the
// program) read back with the Win32 resource and version APIs: the manifest, the version resource
// and the application icon.
#include <gtest/gtest.h>

#include <windows.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <cwctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/version.h"

namespace {

// Resource types by number: RT_ICON, RT_GROUP_ICON, RT_MANIFEST.
constexpr WORD ICON_TYPE = 3, ICON_GROUP_TYPE = 14, MANIFEST_TYPE = 24;

// Looks up a resource in this executable's own module (the nullptr handle) by numeric id and type.
// The view covers the resource's bytes in the loaded image, with its size from SizeofResource. It
// is nullopt when the resource is absent or cannot be loaded.
std::optional<std::string_view> resource(WORD id, WORD type) {
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(type));
    if (found == nullptr) return std::nullopt;
    HGLOBAL loaded = LoadResource(nullptr, found);
    if (loaded == nullptr) return std::nullopt;
    return std::string_view(static_cast<const char*>(LockResource(loaded)), SizeofResource(nullptr, found));
}

// The names of the manifest's elements in document order.
std::vector<std::string> element_names(std::string_view xml) {
    std::vector<std::string> names;
    // Visits every '<'. Processing instructions, closing tags and comments are skipped by their
    // second character. At the very end of the text, '\0' stands in for that character so no read
    // goes past the view.
    for (size_t at = xml.find('<'); at != std::string_view::npos; at = xml.find('<', at + 1)) {
        const char next = at + 1 < xml.size() ? xml[at + 1] : '\0';
        if (next == '?' || next == '/' || next == '!') continue;
        const size_t end = xml.find_first_of(" \t\r\n/>", at + 1);
        // The name runs to the first space, '/' or '>', so a prefix is kept: "<ws2:longPathAware>"
        // yields "ws2:longPathAware".
        names.emplace_back(xml.substr(at + 1, end - at - 1));
    }
    return names;
}

// The value of an attribute of the first element of that name.
std::optional<std::string> attribute(std::string_view xml, std::string_view element, std::string_view name) {
    // The search is textual and stops at the first "<element" match. The tag view then runs up to
    // the following '>', which is excluded.
    const size_t open = xml.find("<" + std::string(element));
    if (open == std::string_view::npos) return std::nullopt;
    const std::string_view tag = xml.substr(open, xml.find('>', open) - open);
    const std::string key = std::string(name) + "=\"";
    for (size_t at = tag.find(key); at != std::string_view::npos; at = tag.find(key, at + 1)) {
        // The key must follow whitespace so that it does not match the tail of a longer attribute
        // name. tag[at - 1] is always in range because the tag starts with '<'.
        if (!std::isspace(static_cast<unsigned char>(tag[at - 1]))) continue;
        const size_t value = at + key.size();
        // The value is the text up to the next quote, with no entity decoding.
        return std::string(tag.substr(value, tag.find('"', value) - value));
    }
    return std::nullopt;
}

// An element found by its local name: its qualified name, the start tags it stands in (outermost
// first, its own last) and its text.
struct Element {
    // The qualified name as written, prefix included.
    std::string name;
    // Views into the document, so the Element must not outlive the manifest text.
    std::vector<std::string_view> tags;
    // The raw text between the start tag and the next '<', not trimmed.
    std::string text;
};

// Keeps a stack of the start tags that are still open. Closing tags pop it, and the first element
// whose local name matches returns with the stack, its own tag on top. For longPathAware inside
// assembly, application and windowsSettings, that gives four tags.
std::optional<Element> find_element(std::string_view xml, std::string_view local_name) {
    std::vector<std::string_view> open;
    for (size_t at = xml.find('<'); at != std::string_view::npos; at = xml.find('<', at + 1)) {
        const size_t end = xml.find('>', at);
        if (end == std::string_view::npos) break;
        const std::string_view tag = xml.substr(at, end - at + 1);
        // tag holds at least '<' and '>', so tag[1] is always readable.
        if (tag[1] == '?' || tag[1] == '!') continue;
        if (tag[1] == '/') {
            if (!open.empty()) open.pop_back();
            continue;
        }
        const std::string_view name = tag.substr(1, tag.find_first_of(" \t\r\n/>", 1) - 1);
        const size_t colon = name.find(':');
        open.push_back(tag);
        if ((colon == std::string_view::npos ? name : name.substr(colon + 1)) == local_name) {
            const size_t text_end = xml.find('<', end);
            return Element{std::string(name), open, std::string(xml.substr(end + 1, text_end - end - 1))};
        }
        // A self-closing element never gets a closing tag. It is popped here, or every later
        // element would seem one level deeper.
        if (tag.ends_with("/>")) open.pop_back();
    }
    return std::nullopt;
}

// The namespace of an element: its prefix's (or the default) declaration, nearest first.
std::optional<std::string> namespace_of(const Element& element) {
    // "ws2:longPathAware" looks for xmlns:ws2, while an unprefixed name looks for the default
    // xmlns.
    const size_t colon = element.name.find(':');
    const std::string declaration =
        colon == std::string::npos ? std::string("xmlns") : "xmlns:" + element.name.substr(0, colon);
    // Walks from the element's own tag outward, so the nearest declaration wins. Each tag is
    // searched with its own name, which keeps the lookup inside that one tag.
    for (auto tag = element.tags.rbegin(); tag != element.tags.rend(); ++tag) {
        const std::string_view name = tag->substr(1, tag->find_first_of(" \t\r\n/>", 1) - 1);
        if (auto value = attribute(*tag, name, declaration)) return value;
    }
    return std::nullopt;
}

TEST(ExecutableResources, TheManifestAsksForCommonControls6) {
    const auto manifest = resource(1, MANIFEST_TYPE);
    ASSERT_TRUE(manifest.has_value());
    // The whole sequence is compared, so an extra, missing or reordered element fails this test.
    EXPECT_EQ(element_names(*manifest),
              (std::vector<std::string>{"assembly", "dependency", "dependentAssembly", "assemblyIdentity",
                                        "application", "windowsSettings", "ws2:longPathAware"}));
    // The identity of the common controls assembly the manifest depends on. Every attribute must
    // match exactly.
    const std::pair<const char*, const char*> identity[] = {
        {"type", "win32"},
        {"name", "Microsoft.Windows.Common-Controls"},
        {"version", "6.0.0.0"},
        {"processorArchitecture", "*"},
        {"publicKeyToken", "6595b64144ccf1df"},
        {"language", "*"},
    };
    for (const auto& [name, value] : identity)
        EXPECT_EQ(attribute(*manifest, "assemblyIdentity", name), std::optional<std::string>(value)) << name;
}

// Paths past 260 characters work without the "\\?\" form where the system allows it; the program
// uses that form itself as well.
TEST(ExecutableResources, TheManifestDeclaresLongPathAwareness) {
    const auto manifest = resource(1, MANIFEST_TYPE);
    ASSERT_TRUE(manifest.has_value());
    const auto aware = find_element(*manifest, "longPathAware");
    ASSERT_TRUE(aware.has_value());
    EXPECT_EQ(aware->text, "true");
    EXPECT_EQ(namespace_of(*aware),
              std::optional<std::string>("http://schemas.microsoft.com/SMI/2016/WindowsSettings"));
    // Inside application/windowsSettings, which the loader reads in the asm.v3 namespace.
    ASSERT_EQ(aware->tags.size(), 4u);
    const auto settings = find_element(*manifest, "windowsSettings");
    ASSERT_TRUE(settings.has_value());
    // Three tags: assembly, application and windowsSettings itself. application (checked next) has
    // two.
    EXPECT_EQ(settings->tags.size(), 3u);
    EXPECT_EQ(namespace_of(*settings), std::optional<std::string>("urn:schemas-microsoft-com:asm.v3"));
    const auto application = find_element(*manifest, "application");
    ASSERT_TRUE(application.has_value());
    EXPECT_EQ(application->tags.size(), 2u);
}

// The loader acts on the manifest: the common controls come from the side-by-side store, version
// 6, not from the system folder (whose version 5 a program without the manifest gets).
TEST(ExecutableResources, TheManifestBringsVersion6OfTheCommonControls) {
    // LoadLibraryW hands back the module the loader already chose for this process, so its path
    // shows where it came from.
    HMODULE comctl = LoadLibraryW(L"comctl32.dll");
    ASSERT_NE(comctl, nullptr);
    wchar_t path[MAX_PATH];
    // GetModuleFileNameW returns the number of characters copied, which becomes the string's
    // length.
    std::wstring loaded(path, GetModuleFileNameW(comctl, path, MAX_PATH));
    // Lowercased first, because the path's letter case is not fixed.
    for (wchar_t& c : loaded) c = static_cast<wchar_t>(std::towlower(c));
    EXPECT_NE(loaded.find(L"\\winsxs\\"), std::wstring::npos) << std::string(loaded.begin(), loaded.end());
    EXPECT_NE(loaded.find(L"microsoft.windows.common-controls_6595b64144ccf1df_6.0."), std::wstring::npos);
}

struct VersionInfo {
    // The whole version resource; empty when it could not be read, which makes every lookup answer
    // nothing.
    std::vector<char> block;
    explicit VersionInfo(const std::wstring& file) {
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
        block.resize(size);
        if (size == 0 || !GetFileVersionInfoW(file.c_str(), 0, size, block.data())) block.clear();
    }
    template <class T>
    const T* value(const wchar_t* path, UINT* length = nullptr) {
        void* data = nullptr;
        UINT n = 0;
        if (block.empty() || !VerQueryValueW(block.data(), path, &data, &n)) return nullptr;
        if (length) *length = n;
        return static_cast<const T*>(data);
    }
    std::optional<std::wstring> text(const std::wstring& name) {
        UINT n = 0;
        // 000004b0 is language 0 with code page 0x4B0 (1200). It must agree with the Translation
        // pair checked in the test.
        const auto* chars = value<wchar_t>((L"\\StringFileInfo\\000004b0\\" + name).c_str(), &n);
        if (chars == nullptr) return std::nullopt;
        // The reported length may include the terminator, so wcsnlen cuts at the first null within
        // it.
        return std::wstring(chars, wcsnlen(chars, n));
    }
};

std::wstring own_path() {
    wchar_t path[MAX_PATH];
    return std::wstring(path, GetModuleFileNameW(nullptr, path, MAX_PATH));
}

// Widens byte by byte, which is right only for ASCII text such as the version string.
std::wstring wide(std::string_view ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// The version is the build's project version, in the fixed part as in the texts.
TEST(ExecutableResources, TheVersionResourceCarriesTheProjectVersion) {
    VersionInfo info(own_path());
    ASSERT_FALSE(info.block.empty()) << GetLastError();

    const auto* fixed = info.value<VS_FIXEDFILEINFO>(L"\\");
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // The high word of MS holds major and the low word minor; LS holds the patch in its high word
    // and a zero fourth part. Version 1.2.3 gives ms 0x00010002 and ls 0x00030000.
    const DWORD ms = (FENNICK_VERSION_MAJOR << 16) | FENNICK_VERSION_MINOR, ls = FENNICK_VERSION_PATCH << 16;
    EXPECT_EQ(fixed->dwFileVersionMS, ms);
    EXPECT_EQ(fixed->dwFileVersionLS, ls);
    EXPECT_EQ(fixed->dwProductVersionMS, ms);
    EXPECT_EQ(fixed->dwProductVersionLS, ls);
    EXPECT_EQ(fixed->dwFileType, DWORD{VFT_APP});
    EXPECT_EQ(fixed->dwFileOS, DWORD{VOS_NT_WINDOWS32});

    // One string table: language neutral, Unicode.
    UINT length = 0;
    const auto* translation = info.value<WORD>(L"\\VarFileInfo\\Translation", &length);
    ASSERT_NE(translation, nullptr);
    // Exactly one language and code page pair.
    ASSERT_EQ(length, 2 * sizeof(WORD));
    EXPECT_EQ(translation[0], 0x0000);
    EXPECT_EQ(translation[1], 1200);

    const std::pair<const wchar_t*, std::wstring> texts[] = {
        {L"FileDescription", L"Fennick"},
        {L"ProductName", L"Fennick"},
        {L"FileVersion", wide(FENNICK_VERSION)},
        {L"ProductVersion", wide(FENNICK_VERSION)},
    };
    for (const auto& [name, expected] : texts)
        EXPECT_EQ(info.text(name), std::optional<std::wstring>(expected)) << std::string(name, name + wcslen(name));
    const auto company = info.text(L"CompanyName");
    ASSERT_TRUE(company.has_value());
    EXPECT_FALSE(company->empty());
}

#pragma pack(push, 2)
// Two-byte packing gives the icon-group layout as stored in a resource: a 6-byte header.
struct IconGroupHeader {
    WORD reserved, type, count;
};
// Each entry is 14 bytes, ending in the id of its RT_ICON resource rather than a file offset.
struct IconGroupEntry {
    BYTE width, height, colors, reserved;
    WORD planes, bit_count;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

// Four images of 16, 32, 128 and 256 pixels, 32 bits each, the largest as PNG; the system makes an
// icon of each.
TEST(ExecutableResources, TheIconGroupHoldsFourImagesOf32Bits) {
    const auto group = resource(32512, ICON_GROUP_TYPE);
    ASSERT_TRUE(group.has_value());
    ASSERT_GE(group->size(), sizeof(IconGroupHeader));
    IconGroupHeader header;
    std::memcpy(&header, group->data(), sizeof header);
    EXPECT_EQ(header.type, 1);
    ASSERT_EQ(header.count, 4);
    // The group must be exactly the header plus its entries, with nothing left over.
    ASSERT_EQ(group->size(), sizeof header + header.count * sizeof(IconGroupEntry));

    std::vector<int> sizes;
    for (WORD i = 0; i < header.count; ++i) {
        IconGroupEntry entry;
        std::memcpy(&entry, group->data() + sizeof header + i * sizeof entry, sizeof entry);
        // The width byte cannot hold 256, so 0 stands for it.
        const int size = entry.width == 0 ? 256 : entry.width;
        SCOPED_TRACE(size);
        sizes.push_back(size);
        EXPECT_EQ(entry.height, entry.width);
        EXPECT_EQ(entry.bit_count, 32);

        const auto image = resource(entry.id, ICON_TYPE);
        ASSERT_TRUE(image.has_value());
        // The size recorded in the group must equal the size of the icon resource it names.
        ASSERT_EQ(image->size(), entry.bytes);
        const bool png = image->starts_with("\x89PNG\r\n\x1a\n");
        EXPECT_EQ(png, size == 256);
        if (png) {
            // IHDR: width and height big-endian, 8 bits a sample of RGBA (colour type 6).
            ASSERT_GE(image->size(), 26u);
            // After the 8-byte signature come IHDR's length and type (4 bytes each), so width sits
            // at offset 16, height at 20, bit depth at 24 and colour type at 25.
            auto be32 = [&](size_t at) {
                const auto* b = reinterpret_cast<const unsigned char*>(image->data() + at);
                return (std::uint32_t{b[0]} << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
            };
            EXPECT_EQ(be32(16), 256u);
            EXPECT_EQ(be32(20), 256u);
            EXPECT_EQ(image->at(24), 8);
            EXPECT_EQ(image->at(25), 6);
        } else {
            ASSERT_GE(image->size(), sizeof(BITMAPINFOHEADER));
            BITMAPINFOHEADER bitmap;
            std::memcpy(&bitmap, image->data(), sizeof bitmap);
            EXPECT_EQ(bitmap.biWidth, size);
            EXPECT_EQ(bitmap.biHeight, 2 * size);  // the colour image and its mask
            EXPECT_EQ(bitmap.biBitCount, 32);
        }
        auto* bytes = reinterpret_cast<PBYTE>(const_cast<char*>(image->data()));
        // TRUE asks for an icon rather than a cursor, and 0x00030000 is the format version the
        // function requires.
        HICON icon = CreateIconFromResourceEx(bytes, static_cast<DWORD>(image->size()), TRUE, 0x00030000, size, size,
                                              LR_DEFAULTCOLOR);
        EXPECT_NE(icon, nullptr);
        if (icon) DestroyIcon(icon);
    }
    // Checked after the loop, so the order and the count of sizes both matter.
    EXPECT_EQ(sizes, (std::vector<int>{16, 32, 128, 256}));
}

}  // namespace
