// quirandel.scr as the system's screen-saver settings read it: the same
// program as quirandel.exe, a windowed one whose subsystem version lets the
// settings offer a preview, with its name as string 1, an icon and a
// version, all read back through Windows' own calls.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const std::string kScreenSaver = QUIRANDEL_SCREEN_SAVER;
const std::string kProgram = QUIRANDEL_WINDOWS_PROGRAM;

std::vector<char> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::wstring Wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

TEST(ScreenSaverFile, IsTheProgramUnderAnotherName) {
    const std::vector<char> saver = FileBytes(kScreenSaver);
    ASSERT_FALSE(saver.empty()) << kScreenSaver;
    EXPECT_TRUE(saver == FileBytes(kProgram)) << kScreenSaver << " differs from " << kProgram;
}

// The settings offer a preview only for windowed programs made for Windows
// 4.0 or later.
TEST(ScreenSaverFile, IsAWindowedProgramThatCanPreview) {
    const std::vector<char> bytes = FileBytes(kScreenSaver);
    ASSERT_GE(bytes.size(), sizeof(IMAGE_DOS_HEADER));
    IMAGE_DOS_HEADER dos;
    std::memcpy(&dos, bytes.data(), sizeof dos);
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
        module_ = LoadLibraryExW(Wide(kScreenSaver).c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module_, nullptr) << kScreenSaver << ": error " << GetLastError();
    }
    void TearDown() override {
        if (module_ != nullptr) FreeLibrary(module_);
    }
    HMODULE module_ = nullptr;
};

TEST_F(ScreenSaverResources, NameItselfInStringOne) {
    wchar_t text[64] = L"";
    ASSERT_GT(LoadStringW(module_, 1, text, 64), 0);
    EXPECT_EQ(std::wstring(text), L"QUIRANDEL");
}

// The icon, at the sizes Windows asks for.
TEST_F(ScreenSaverResources, CarryAnIcon) {
    ASSERT_NE(FindResourceW(module_, MAKEINTRESOURCEW(100), MAKEINTRESOURCEW(14)), nullptr)
        << "no icon group 100";  // RT_GROUP_ICON
    for (const int size : {16, 32, 48}) {
        HICON icon = static_cast<HICON>(
            LoadImageW(module_, MAKEINTRESOURCEW(100), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
        ASSERT_NE(icon, nullptr) << size;
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAP colour{};
        ASSERT_NE(info.hbmColor, nullptr);
        GetObjectW(info.hbmColor, sizeof colour, &colour);
        EXPECT_EQ(colour.bmWidth, size);
        EXPECT_EQ(colour.bmHeight, size);
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }
}

TEST(ScreenSaverVersion, SaysWhatAndWhichVersion) {
    const std::wstring path = Wide(kScreenSaver);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u) << "no version resource";
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_GE(length, sizeof *fixed);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), QUIRANDEL_VERSION_MAJOR);
    EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), QUIRANDEL_VERSION_MINOR);
    EXPECT_EQ(fixed->dwFileType, DWORD(VFT_APP));

    for (const wchar_t* name : {L"FileDescription", L"ProductName"}) {
        wchar_t* value = nullptr;
        const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        ASSERT_TRUE(
            VerQueryValueW(block.data(), key.c_str(), reinterpret_cast<void**>(&value), &length))
            << "no " << std::string(key.begin(), key.end());
        EXPECT_EQ(std::wstring(value), L"QUIRANDEL");
    }
}

}  // namespace
