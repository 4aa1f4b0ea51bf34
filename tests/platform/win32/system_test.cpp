/*
 * Checks the Windows layer against a real file system and process. LookUpPath runs over a folder
 * built once per suite, which holds a plain file, hidden, system and read-only files, a folder
 * named like the music file, and several missing paths. Of these, only the plain and read-only
 * files may count as RegularFile. FolderOfProgram is compared with the test executable's own
 * folder, InstanceMutex is checked for one holder per name, and the UTF-8/UTF-16 path helpers are
 * checked in both directions.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/system/system.h"
#include "platform/win32/instance_mutex.h"
#include "platform/win32/text_encoding.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_folder.h"

namespace quirandel {
namespace {

namespace fs = std::filesystem;

// One parameter row: path is relative to dir_ and joined to it with '/', and expected is what
// LookUpPath must return for it.
struct LookUpCase {
    const char* name;
    const char* path;  // under the test's folder
    FileLookup expected;
};

// A fresh folder holding every kind of name the music lookup can meet,
// with the attributes Windows gives files.
class LookUpPathTest : public ::testing::TestWithParam<LookUpCase> {
  protected:
    static void SetUpTestSuite() {
        folder_ = std::make_unique<TempFolder>();
        dir_ = fs::path(folder_->Path());
        // A folder carrying the music file's exact name, so the FolderOfThatName case shows that a
        // directory is never taken for a file.
        fs::create_directories(dir_ / "folder" / "qr-bgm.wav");
        for (const char* name : {"qr-bgm.wav", "hidden.wav", "system.wav", "readonly.wav"}) {
            // Four bytes give each file content; the temporary stream closes at the end of the
            // statement, before any attributes are set.
            std::ofstream(dir_ / name) << "RIFF";
        }
        Mark("hidden.wav", FILE_ATTRIBUTE_HIDDEN);
        Mark("system.wav", FILE_ATTRIBUTE_SYSTEM);
        // ARCHIVE comes along with READONLY, so this file carries two attribute bits and must
        // still count as regular.
        Mark("readonly.wav", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
    }
    static void TearDownTestSuite() {
        // Attributes go back to NORMAL before folder_ is released, since Windows refuses to delete
        // a read-only file.
        for (const char* name : {"hidden.wav", "system.wav", "readonly.wav"}) {
            Mark(name, FILE_ATTRIBUTE_NORMAL);
        }
        folder_.reset();
    }
    static void Mark(const char* name, DWORD attributes) {
        // ASSERT_TRUE here only returns from Mark, so SetUpTestSuite goes on to the next mark
        // after a failure.
        ASSERT_TRUE(SetFileAttributesW((dir_ / name).wstring().c_str(), attributes));
    }

    // Shared by every case of the suite: built in SetUpTestSuite and released in
    // TearDownTestSuite.
    static inline std::unique_ptr<TempFolder> folder_;
    static inline fs::path dir_;
};

TEST_P(LookUpPathTest, SaysWhatThePathIs) {
    // The run time's paths have '/' between their parts.
    const std::string path = dir_.generic_string() + "/" + GetParam().path;
    EXPECT_EQ(LookUpPath(path), GetParam().expected) << path;
}

INSTANTIATE_TEST_SUITE_P(
    Names, LookUpPathTest,
    ::testing::Values(LookUpCase{"RegularFile", "qr-bgm.wav", FileLookup::RegularFile},
                      LookUpCase{"ReadOnlyFile", "readonly.wav", FileLookup::RegularFile},
                      LookUpCase{"HiddenFile", "hidden.wav", FileLookup::NoFile},
                      LookUpCase{"SystemFile", "system.wav", FileLookup::NoFile},
                      LookUpCase{"FolderOfThatName", "folder/qr-bgm.wav", FileLookup::NoFile},
                      LookUpCase{"Missing", "missing.wav", FileLookup::NoFile},
                      LookUpCase{"MissingFolder", "gone/qr-bgm.wav", FileLookup::NoFile},
                      LookUpCase{"BelowAFile", "qr-bgm.wav/inside", FileLookup::NoFile}),
    CaseName());

TEST(LookUpPath, EmptyIsNoFile) {
    // Empty input must give NoFile, like any missing path.
    EXPECT_EQ(LookUpPath(""), FileLookup::NoFile);
}

TEST(FolderOfProgram, IsTheFolderOfThisTestWithForwardSlashes) {
    wchar_t module[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameW(nullptr, module, MAX_PATH), 0u);
    const auto folder = FolderOfProgram();
    ASSERT_TRUE(folder.has_value());
    // The expected value is the module's parent folder in UTF-8 with generic separators; for
    // example, C:\build\tests\x.exe gives "C:/build/tests".
    EXPECT_EQ(*folder, Utf8FromWide(fs::path(module).parent_path().generic_wstring()));
    // No backslash may remain and no slash may end the folder.
    EXPECT_EQ(folder->find('\\'), std::string::npos);
    EXPECT_NE(folder->back(), '/');
}

TEST(InstanceMutex, OneHolderPerNameUntilItGoes) {
    // The process id in the name keeps test runs that happen at the same time from sharing one
    // mutex.
    const std::wstring name = L"QUIRANDEL.Test." + std::to_wstring(GetCurrentProcessId());
    {
        InstanceMutex first(name);
        EXPECT_EQ(first.Acquire(), InstanceMutex::Outcome::Acquired);
        // A second Acquire through the same object still reports Acquired.
        EXPECT_EQ(first.Acquire(), InstanceMutex::Outcome::Acquired);
        InstanceMutex second(name);
        EXPECT_EQ(second.Acquire(), InstanceMutex::Outcome::HeldElsewhere);
    }
    // Both holders have left scope by this point, so the name must be free again.
    InstanceMutex later(name);
    EXPECT_EQ(later.Acquire(), InstanceMutex::Outcome::Acquired);
}

TEST(TextEncoding, PathsBetweenTheRunTimeAndWindows) {
    const std::string music = "C:/Programs/音楽/qr-bgm.wav";
    // '/' becomes '\\', and each of the two non-ASCII characters becomes the UTF-16 unit shown.
    EXPECT_EQ(WindowsPath(music), L"C:\\Programs\\\u97F3\u697D\\qr-bgm.wav");
    // Converting UTF-8 to wide and back must return the very same bytes.
    EXPECT_EQ(Utf8FromWide(WideFromUtf8(music)), music);
}

}  // namespace
}  // namespace quirandel
