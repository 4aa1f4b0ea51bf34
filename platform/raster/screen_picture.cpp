/*
 * Builds the screen picture the run time holds. It draws into the backend's window pixels when
 * they fit, otherwise into a canvas of its own; it stretches another picture's pixels in, and each
 * Present sends only the changed rectangle to the backend.
 */
#include "platform/raster/screen_picture.h"

#include "platform/raster/backend.h"

namespace quirandel {

namespace {

Canvas WindowOrOwnCanvas(Backend& backend, int width, int height) {
    const PixelBuffer buffer = backend.ScreenBuffer();
    // The window's pixels are used only at exactly the requested size with a sane pitch; a
    // 1920x1080 buffer asked for 1280x720 gets a separate canvas.
    if (buffer.pixels != nullptr && buffer.width == width && buffer.height == height &&
        buffer.pitch >= buffer.width) {
        return Canvas(buffer.pixels, buffer.width, buffer.height, buffer.pitch);
    }
    return Canvas(width, height);
}

}  // namespace

PixelPicture::PixelPicture(Backend& backend, int width, int height)
    : backend_(backend), canvas_(WindowOrOwnCanvas(backend, width, height)) {}

void PixelPicture::StretchFrom(const ScreenPicture& source) {
    if (const Canvas* held = source.HeldPixels()) {
        canvas_.StretchFrom(*held);
    } else {
        // A picture the window system keeps has no held pixels, so a full copy is read first.
        canvas_.StretchFrom(source.ReadPixels());
    }
}

void PixelPicture::Present() {
    const PixelRect dirty = canvas_.TakeDirty();
    // Nothing is sent when no pixels changed.
    if (!dirty.Empty()) {
        backend_.Present(canvas_, dirty);
    }
}

}  // namespace quirandel
