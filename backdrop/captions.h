// What the title card and the status line share.
#pragma once

namespace quirandel {

// A Japanese serif face; its first two letters are full-width capitals.
inline constexpr const char* kCaptionFace = "ＭＳ 明朝";

}  // namespace quirandel
