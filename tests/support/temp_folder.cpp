#include "tests/support/temp_folder.h"

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace quirandel {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    if (error) return;
    // create_directory reports whether it made the folder, so a name that
    // is already taken is never shared: another name is tried instead.
    std::random_device entropy;
    std::mt19937_64 names((std::uint64_t(entropy()) << 32) ^ entropy());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate =
            base / ("quirandel-test-" + std::to_string(names() % 1000000000));
        if (fs::create_directory(candidate, error)) {
            // Private, as mkdtemp would make it.
            fs::permissions(candidate, fs::perms::owner_all, error);
            path_ = candidate.generic_string();
            return;
        }
        if (error && error != std::errc::file_exists) return;
    }
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
}

}  // namespace quirandel
