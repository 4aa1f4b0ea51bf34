/*
 * Checks LookUpPath and FolderOfProgram against real entries made in a fresh temporary folder for
 * each test. A regular file, or a link to one, is RegularFile. Missing paths and existing entries
 * of any other kind are NoFile. A lookup the system cannot complete is Failed.
 */
#include "platform/sdl/files.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace quirandel {
namespace {

namespace fs = std::filesystem;

class LookUpPathTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "quirandel-files-XXXXXX").string();
        // mkdtemp fills in the XXXXXX of pattern in place and returns it, so folder_ holds the
        // created folder's path.
        folder_ = mkdtemp(pattern.data());
    }
    void TearDown() override {
        std::error_code ignored;
        // The error_code form of remove_all reports failure instead of throwing, so teardown never
        // fails the test.
        fs::remove_all(folder_, ignored);
    }
    std::string In(const std::string& name) const { return folder_ + "/" + name; }

    std::string folder_;
};

TEST_F(LookUpPathTest, RegularFileAndLinkToIt) {
    // The temporary stream writes and closes at the end of the statement, before the link to it is
    // made.
    std::ofstream(In("qr-bgm.wav")) << "RIFF";
    ASSERT_EQ(symlink(In("qr-bgm.wav").c_str(), In("link.wav").c_str()), 0);
    EXPECT_EQ(LookUpPath(In("qr-bgm.wav")), FileLookup::RegularFile);
    EXPECT_EQ(LookUpPath(In("link.wav")), FileLookup::RegularFile);
}

TEST_F(LookUpPathTest, WhatIsNotARegularFileIsNoFile) {
    fs::create_directory(In("folder"));
    ASSERT_EQ(mkfifo(In("fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink(In("gone").c_str(), In("dangling").c_str()), 0);
    std::ofstream(In("plain")) << "x";

    EXPECT_EQ(LookUpPath(In("missing")), FileLookup::NoFile);
    EXPECT_EQ(LookUpPath(In("folder")), FileLookup::NoFile);
    // Looked up only, never opened: a FIFO would block an open.
    EXPECT_EQ(LookUpPath(In("fifo")), FileLookup::NoFile);
    EXPECT_EQ(LookUpPath(In("dangling")), FileLookup::NoFile);
    // A path that goes through a plain file as if it were a folder is also NoFile.
    EXPECT_EQ(LookUpPath(In("plain/below")), FileLookup::NoFile);
    // /dev/null exists but is a device, not a regular file.
    EXPECT_EQ(LookUpPath("/dev/null"), FileLookup::NoFile);
}

TEST_F(LookUpPathTest, FailedLookupIsReportedAsSuch) {
    // Two links pointing at each other cannot be resolved, and a 5000-character name is longer
    // than the system accepts; both give Failed, not NoFile.
    ASSERT_EQ(symlink(In("loop-b").c_str(), In("loop-a").c_str()), 0);
    ASSERT_EQ(symlink(In("loop-a").c_str(), In("loop-b").c_str()), 0);
    EXPECT_EQ(LookUpPath(In("loop-a")), FileLookup::Failed);
    EXPECT_EQ(LookUpPath(In(std::string(5000, 'n'))), FileLookup::Failed);
}

TEST(FolderOfProgram, IsTheFolderOfThisTest) {
    const auto folder = FolderOfProgram();
    ASSERT_TRUE(folder.has_value());
    // The program folder is the canonical folder of the running executable, with no trailing
    // slash.
    EXPECT_EQ(*folder, fs::canonical("/proc/self/exe").parent_path().string());
    EXPECT_NE(folder->back(), '/');
}

}  // namespace
}  // namespace quirandel
