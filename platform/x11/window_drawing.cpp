/*
 * Keeps the surface the run time draws the window in: a server picture when one can be made, else
 * a window image, so at most one of the two is set. Present and ScreenBuffer act on an image only.
 * Resize builds a fresh surface and keeps the previous one retired, readable until ForgetRetired
 * or the next Resize; Detach lets go of the server side of all four.
 */
#include "platform/x11/window_drawing.h"

namespace quirandel {

bool X11WindowDrawing::Create(Display* display, Window window, int width, int height) {
    display_ = display;
    window_ = window;
    return Make(width, height);
}

// Either starts black, as the run time's own pixels would.
bool X11WindowDrawing::Make(int width, int height) {
    // A picture leaves image_ null: Create starts with both empty, and Resize has moved both out
    // first.
    picture_ = X11ServerPicture::Create(display_, window_, width, height);
    if (picture_ != nullptr) return true;
    image_ = CreateWindowImage(display_, window_, width, height);
    return image_ != nullptr;
}

PixelBuffer X11WindowDrawing::ScreenBuffer() const {
    return image_ != nullptr && image_->DrawnDirectly() ? image_->Buffer() : PixelBuffer{};
}

void X11WindowDrawing::Present(const Canvas& screen, const PixelRect& dirty, bool show) {
    if (image_ == nullptr) return;
    const PixelBuffer buffer = image_->Buffer();
    // Clipped to both the canvas and the image: a dirty {0,0,800,600} on a 640x480 canvas and
    // image becomes {0,0,640,480}.
    const PixelRect rect =
        Intersect(Intersect(dirty, screen.Bounds()), PixelRect{0, 0, buffer.width, buffer.height});
    if (rect.Empty()) return;
    // The run time draws in the image itself; any other canvas is copied in.
    if (screen.Row(0) != buffer.pixels) image_->CopyIn(screen, rect);
    if (show) image_->Put(rect);
}

void X11WindowDrawing::Repaint(const PixelRect& rect) {
    if (picture_ != nullptr) picture_->Repaint(rect);
    if (image_ != nullptr) image_->Put(rect);
}

bool X11WindowDrawing::Resize(int width, int height) {
    // Only one generation stays retired at a time.
    ForgetRetired();
    std::unique_ptr<X11ServerPicture> oldPicture = std::move(picture_);
    std::unique_ptr<X11WindowImage> oldImage = std::move(image_);
    if (!Make(width, height)) {
        picture_ = std::move(oldPicture);
        image_ = std::move(oldImage);
        return false;
    }
    // An image's pixels stay mapped for reading; a picture's pixmap stays.
    if (oldImage != nullptr) oldImage->Detach();
    retiredPicture_ = std::move(oldPicture);
    retiredImage_ = std::move(oldImage);
    return true;
}

void X11WindowDrawing::ForgetRetired() {
    retiredPicture_.reset();
    retiredImage_.reset();
}

void X11WindowDrawing::Detach() {
    if (picture_ != nullptr) picture_->Detach();
    if (retiredPicture_ != nullptr) retiredPicture_->Detach();
    if (image_ != nullptr) image_->Detach();
    if (retiredImage_ != nullptr) retiredImage_->Detach();
}

}  // namespace quirandel
