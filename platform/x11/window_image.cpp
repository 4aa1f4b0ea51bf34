/*
 * Prefers a shared-memory image and falls back to a plain one when that cannot be made; null only
 * when neither can.
 */
#include "platform/x11/window_image.h"

#include "platform/x11/plain_image.h"
#include "platform/x11/shm_screen.h"

namespace quirandel {

std::unique_ptr<X11WindowImage> CreateWindowImage(Display* display, Window window, int width,
                                                  int height) {
    if (std::unique_ptr<X11ShmScreen> shared =
            X11ShmScreen::Create(display, window, width, height)) {
        return shared;
    }
    return X11PlainImage::Create(display, window, width, height);
}

}  // namespace quirandel
