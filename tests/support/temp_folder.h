// A fresh folder of the test's own under the system's temporary folder,
// removed with all it holds when the object goes away. Each object has a
// name no other test (nor another build's run of the same test) can have.
#pragma once

#include <string>

namespace quirandel {

class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Empty when the folder could not be made.
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace quirandel
