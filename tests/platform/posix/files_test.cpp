/*
 * Checks how LookUpPath sorts paths into a regular file, no file or a failed lookup, and that
 * FolderOfProgram names the folder of the running binary. One temporary folder is built once for
 * the whole suite, holding a file, a folder, a FIFO, a dangling link, a link to the file and a
 * two-link loop. Each parameter pairs one entry name, joined onto that folder, with the result it
 * must give. Only a regular file, reached directly or through a link, gives RegularFile; a link
 * loop or an over-long path gives Failed; every other case gives NoFile.
 */
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/system/system.h"
#include "tests/support/temp_folder.h"

namespace quirandel {
namespace {

namespace fs = std::filesystem;

// A fresh folder holding every kind of path the lookup can meet.
class LookUpPathTest : public ::testing::TestWithParam<std::pair<const char*, FileLookup>> {
  protected:
    // Run once for the whole suite, because every case only reads these entries; the static
    // members keep them alive between tests.
    static void SetUpTestSuite() {
        folder_ = std::make_unique<TempFolder>();
        // An empty folder path would put every entry below in the working directory.
        ASSERT_FALSE(folder_->Path().empty());
        dir_ = folder_->Path();
        // The temporary stream closes at the end of the statement, so the file is complete before
        // any lookup.
        std::ofstream(dir_ / "qr-bgm.wav") << "RIFF";
        fs::create_directory(dir_ / "folder");
        // std::filesystem cannot make a FIFO. The assertion stops the suite rather than let the
        // FIFO case pass against a path that was never made.
        ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
        // Nothing named "gone" is ever created, so this link dangles.
        fs::create_symlink(dir_ / "gone", dir_ / "dangling");
        fs::create_symlink(dir_ / "qr-bgm.wav", dir_ / "link.wav");
        // Each of these two links points at the other, so resolving either one never ends; the
        // loop-a case expects Failed.
        fs::create_symlink(dir_ / "loop-a", dir_ / "loop-b");
        fs::create_symlink(dir_ / "loop-b", dir_ / "loop-a");
    }
    // Reset here so the folder goes away when the suite ends, not at static destruction.
    static void TearDownTestSuite() { folder_.reset(); }

    static inline std::unique_ptr<TempFolder> folder_;
    static inline fs::path dir_;
};

TEST_P(LookUpPathTest, SaysWhatThePathIs) {
    // An empty name joins to the folder itself with a trailing separator, which is why it gives
    // NoFile.
    EXPECT_EQ(LookUpPath((dir_ / GetParam().first).string()), GetParam().second);
}

// Looked up only, never opened: a FIFO would block an open.
INSTANTIATE_TEST_SUITE_P(Paths, LookUpPathTest,
                         ::testing::Values(std::pair{"qr-bgm.wav", FileLookup::RegularFile},
                                           std::pair{"link.wav", FileLookup::RegularFile},
                                           std::pair{"missing.wav", FileLookup::NoFile},
                                           std::pair{"folder", FileLookup::NoFile},
                                           std::pair{"fifo", FileLookup::NoFile},
                                           std::pair{"dangling", FileLookup::NoFile},
                                           std::pair{"qr-bgm.wav/inside", FileLookup::NoFile},
                                           std::pair{"loop-a", FileLookup::Failed},
                                           std::pair{"", FileLookup::NoFile}),
                         [](const auto& param) {
                             // Test names may hold only letters, digits and underscores, so other
                             // characters are dropped: "qr-bgm.wav/inside" becomes
                             // "qrbgmwavinside".
                             std::string name;
                             for (const char c : std::string(param.param.first)) {
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             }
                             // The empty path leaves no characters, and an empty test name is not
                             // allowed.
                             return name.empty() ? std::string("EmptyPath") : name;
                         });

TEST(LookUpPath, DevicesAndOverlongNames) {
    // /dev/null exists but is a character device, not a regular file.
    EXPECT_EQ(LookUpPath("/dev/null"), FileLookup::NoFile);
    // This path is PATH_MAX + 15 characters long, so the lookup fails instead of reporting that
    // nothing is there.
    EXPECT_EQ(LookUpPath("/tmp/" + std::string(PATH_MAX + 10, 'x')), FileLookup::Failed);
}

TEST(FolderOfProgram, IsTheFolderOfThisTest) {
    const auto folder = FolderOfProgram();
    ASSERT_TRUE(folder.has_value());
    // /proc/self/exe is the running test binary. canonical resolves links, so the comparison uses
    // the real folder.
    EXPECT_EQ(*folder, fs::canonical("/proc/self/exe").parent_path().string());
    // The folder is given without a trailing separator.
    EXPECT_NE(folder->back(), '/');
}

}  // namespace
}  // namespace quirandel
