// quirandel.scr as the system's screen-saver settings read it: the same
// program as quirandel.exe but for its resources, a windowed one whose
// subsystem version lets the settings offer a preview, with its name as
// string 1, an icon up to 256 pixels, a version naming each file and a
// manifest aware of each monitor's DPI, all read back through Windows' own
// calls.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/case_name.h"

namespace {

// Paths of the two built files, given to the compiler as macros.
const std::string kScreenSaver = QUIRANDEL_SCREEN_SAVER;
const std::string kProgram = QUIRANDEL_WINDOWS_PROGRAM;

// A missing or unreadable file yields an empty vector, which Sections turns into an empty map.
std::vector<char> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each byte becomes one wide character, so the conversion holds for ASCII paths.
std::wstring Wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

// A file's sections by name, from its section table.
std::map<std::string, std::vector<char>> Sections(const std::vector<char>& bytes) {
    std::map<std::string, std::vector<char>> sections;
    IMAGE_DOS_HEADER dos;
    // Every read is preceded by a size check; a file too short for a header gives an empty map
    // instead of reading past the end.
    if (bytes.size() < sizeof dos) return sections;
    std::memcpy(&dos, bytes.data(), sizeof dos);
    IMAGE_NT_HEADERS64 nt;
    if (bytes.size() < std::size_t(dos.e_lfanew) + sizeof nt) return sections;
    std::memcpy(&nt, bytes.data() + dos.e_lfanew, sizeof nt);
    // The section table follows the optional header. offsetof gives 4 bytes of signature plus the
    // 20-byte file header, so with e_lfanew 128 and an optional header of 240 bytes the table
    // starts at byte 392.
    const std::size_t table = std::size_t(dos.e_lfanew) +
                              offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
                              nt.FileHeader.SizeOfOptionalHeader;
    for (int i = 0; i < nt.FileHeader.NumberOfSections; ++i) {
        IMAGE_SECTION_HEADER section;
        // Section headers are 40 bytes each, packed one after another.
        const std::size_t at = table + i * sizeof section;
        if (bytes.size() < at + sizeof section) break;
        std::memcpy(&section, bytes.data() + at, sizeof section);
        const std::size_t end = std::size_t(section.PointerToRawData) + section.SizeOfRawData;
        // A section whose raw data runs past the file's end is skipped, and the loop goes on with
        // the next one.
        if (end > bytes.size()) continue;
        // Names fill at most 8 bytes and carry no terminator when all 8 are used, so strnlen
        // bounds the length.
        const std::string name(reinterpret_cast<const char*>(section.Name),
                               strnlen(reinterpret_cast<const char*>(section.Name), 8));
        // A repeated name keeps only the last section's bytes.
        sections[name].assign(bytes.begin() + section.PointerToRawData, bytes.begin() + end);
    }
    return sections;
}

// Linked twice so that each file's version names it; everything but the
// resources is the same.
TEST(ScreenSaverFile, IsTheProgramUnderAnotherName) {
    std::map<std::string, std::vector<char>> saver = Sections(FileBytes(kScreenSaver));
    std::map<std::string, std::vector<char>> program = Sections(FileBytes(kProgram));
    // This check stops two unreadable files from passing as two equal empty maps.
    ASSERT_TRUE(saver.count(".text") && saver.count(".rsrc")) << kScreenSaver;
    // Resources differ by design (file names in the version), so .rsrc is left out of both.
    saver.erase(".rsrc");
    program.erase(".rsrc");
    // Equal counts plus a match for each saver section mean both files hold the same names with
    // the same bytes.
    ASSERT_EQ(saver.size(), program.size());
    for (const auto& [name, bytes] : saver) {
        EXPECT_TRUE(program.count(name) && program.at(name) == bytes)
            << name << " of " << kScreenSaver << " differs from " << kProgram << "'s";
    }
}

// The settings offer a preview only for windowed programs made for Windows
// 4.0 or later.
TEST(ScreenSaverFile, IsAWindowedProgramThatCanPreview) {
    const std::vector<char> bytes = FileBytes(kScreenSaver);
    ASSERT_GE(bytes.size(), sizeof(IMAGE_DOS_HEADER));
    IMAGE_DOS_HEADER dos;
    std::memcpy(&dos, bytes.data(), sizeof dos);
    // The signature is checked before e_lfanew is used to find the NT headers.
    ASSERT_EQ(dos.e_magic, IMAGE_DOS_SIGNATURE);
    ASSERT_GE(bytes.size(), std::size_t(dos.e_lfanew) + sizeof(IMAGE_NT_HEADERS64));
    IMAGE_NT_HEADERS64 nt;
    std::memcpy(&nt, bytes.data() + dos.e_lfanew, sizeof nt);
    ASSERT_EQ(nt.Signature, IMAGE_NT_SIGNATURE);
    EXPECT_EQ(nt.OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
    EXPECT_GE(nt.OptionalHeader.MajorSubsystemVersion, 4);
}

class ScreenSaverResources : public ::testing::Test {
  protected:
    void SetUp() override {
        // The file is mapped for its resources only; no entry point runs and no imports are
        // resolved.
        module_ = LoadLibraryExW(Wide(kScreenSaver).c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module_, nullptr) << kScreenSaver << ": error " << GetLastError();
    }
    void TearDown() override {
        // TearDown runs even when SetUp's assertion failed, so module_ may be null.
        if (module_ != nullptr) FreeLibrary(module_);
    }
    HMODULE module_ = nullptr;
};

TEST_F(ScreenSaverResources, NameItselfInStringOne) {
    wchar_t text[64] = L"";
    // LoadStringW returns the number of characters copied, which is 0 when string 1 is absent;
    // longer text is cut to the 64-character buffer.
    ASSERT_GT(LoadStringW(module_, 1, text, 64), 0);
    EXPECT_EQ(std::wstring(text), L"QUIRANDEL");
}

// The icon, at the sizes Windows asks for, up to the 256 pixels of its
// largest views.
TEST_F(ScreenSaverResources, CarryAnIcon) {
    ASSERT_NE(FindResourceW(module_, MAKEINTRESOURCEW(100), MAKEINTRESOURCEW(14)), nullptr)
        << "no icon group 100";  // RT_GROUP_ICON
    for (const int size : {16, 24, 32, 48, 256}) {
        // Each size is loaded separately from group 100.
        HICON icon = static_cast<HICON>(
            LoadImageW(module_, MAKEINTRESOURCEW(100), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
        ASSERT_NE(icon, nullptr) << size;
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAP colour{};
        // A null colour bitmap marks a monochrome icon, which fails here.
        ASSERT_NE(info.hbmColor, nullptr);
        GetObjectW(info.hbmColor, sizeof colour, &colour);
        EXPECT_EQ(colour.bmWidth, size);
        EXPECT_EQ(colour.bmHeight, size);
        // GetIconInfo hands back its own bitmaps, which the caller must delete along with the
        // icon.
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }
}

// The manifest: aware of each monitor's DPI (v2) where Windows knows of it,
// of the system's elsewhere.
TEST_F(ScreenSaverResources, DeclareDpiAwarenessPerMonitor) {
    // Manifest resource 1 is the one Windows reads for an executable's process.
    HRSRC found = FindResourceW(module_, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(found, nullptr) << "no manifest";  // RT_MANIFEST
    HGLOBAL loaded = LoadResource(module_, found);
    ASSERT_NE(loaded, nullptr);
    // Resource data carries no terminator, so the length comes from SizeofResource.
    const std::string manifest(static_cast<const char*>(LockResource(loaded)),
                               SizeofResource(module_, found));
    for (const char* wanted :
         {"<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">"
          "PerMonitorV2</dpiAwareness>",
          "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true"
          "</dpiAware>"}) {
        // This is a plain substring search, so element, namespace, value and spacing must match
        // exactly.
        EXPECT_NE(manifest.find(wanted), std::string::npos) << wanted << " missing:\n" << manifest;
    }
}

struct VersionCase {
    const char* name;
    std::string file;
    const wchar_t* originalName;
};

// gtest prints the case's name instead of its raw bytes.
void PrintTo(const VersionCase& version, std::ostream* out) {
    *out << version.name;
}

class FileVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(FileVersion, SaysWhatWhoseAndWhichFile) {
    const std::wstring path = Wide(GetParam().file);
    DWORD ignored = 0;
    // A size of 0 means the file has no version resource.
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u) << "no version resource";
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The root path "\\" yields the fixed-size block; the length check keeps the field reads
    // inside it.
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_GE(length, sizeof *fixed);
    // 0xFEEF04BD is the fixed VS_FIXEDFILEINFO signature, which confirms the block was read as
    // one.
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // The major version sits in the high word and the minor in the low word, so version 1.2 gives
    // 0x00010002.
    EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), QUIRANDEL_VERSION_MAJOR);
    EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), QUIRANDEL_VERSION_MINOR);
    EXPECT_EQ(fixed->dwFileType, DWORD(VFT_APP));

    const std::pair<const wchar_t*, std::wstring> fields[] = {
        {L"FileDescription", L"QUIRANDEL"},
        {L"ProductName", L"QUIRANDEL"},
        {L"CompanyName", L"The QUIRANDEL developers"},
        {L"LegalCopyright", L"Copyright (c) 2026 The QUIRANDEL developers"},
        {L"OriginalFilename", GetParam().originalName},
    };
    for (const auto& [name, expected] : fields) {
        wchar_t* value = nullptr;
        // Only the US-English, Unicode string table (0409, 04B0) is searched; values held under
        // another language are not found.
        const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        ASSERT_TRUE(
            VerQueryValueW(block.data(), key.c_str(), reinterpret_cast<void**>(&value), &length))
            << "no " << std::string(key.begin(), key.end());
        EXPECT_EQ(std::wstring(value), expected);
    }
    for (const wchar_t* name : {L"FileVersion", L"ProductVersion", L"InternalName"}) {
        wchar_t* value = nullptr;
        const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        // These fields vary by build, so only their presence and a length above 1 are checked.
        EXPECT_TRUE(
            VerQueryValueW(block.data(), key.c_str(), reinterpret_cast<void**>(&value), &length) &&
            length > 1)
            << "no " << std::string(key.begin(), key.end());
    }
}

// Both files must carry the same fields and differ only in OriginalFilename.
INSTANTIATE_TEST_SUITE_P(Files, FileVersion,
                         ::testing::Values(VersionCase{"Program", kProgram, L"quirandel.exe"},
                                           VersionCase{"ScreenSaver", kScreenSaver,
                                                       L"quirandel.scr"}),
                         quirandel::CaseName());

}  // namespace
