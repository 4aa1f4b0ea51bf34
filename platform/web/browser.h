// The page's half of the web platform, written in JavaScript
// (browser_library.js) and called from here. Pixels, text and strings pass
// through the module's memory; the two marked as waiting suspend the show
// (ASYNCIFY) until the browser answers, as a blocking call would.
#pragma once

#include <cstdint>

extern "C" {

// --- the window: the page's <canvas> ---
// Starts listening for the show's input on the page.
void quirandel_web_begin();
// The page's size in device pixels (width, height) and the device pixels
// per CSS pixel.
void quirandel_web_screen(int* size);
double quirandel_web_pixel_ratio();
// Gives the canvas this many pixels; what it showed is lost.
void quirandel_web_size_canvas(int width, int height);
// 1 once after the page changed size.
int quirandel_web_take_resize();
// Puts an RGBA image of w x h pixels on the canvas at (x, y).
void quirandel_web_present(const std::uint8_t* rgba, int x, int y, int w, int h);
// The start screen gives way to the canvas.
void quirandel_web_show_screen();
void quirandel_web_show_pointer(int visible);
// The next pending input: -1 none, 0 a click, 1 a key (its KeyboardEvent.key
// in `key`, `modifiers` bit 0 Ctrl, 1 Alt, 2 the system key), 2 a close
// (full screen left).
int quirandel_web_next_input(char* key, int keySize, int* modifiers);
// The show is over: input is no longer listened for and the page takes over.
void quirandel_web_end();

// --- the page's visibility ---
int quirandel_web_page_hidden();
// Waits: returns once the page is visible.
void quirandel_web_wait_until_shown();

// --- services ---
double quirandel_web_monotonic_ms();
// year, month, day, hour, minute, second (with its fraction), local time.
void quirandel_web_local_time(double* fields);
// 64 random bits, low word first (or the seed the page was given).
void quirandel_web_random_seed(std::uint32_t* words);
// The folder of the page's address (its path, "/" at the root); returns the
// length it needs, without the terminating NUL.
int quirandel_web_program_folder(char* out, int size);
// Waits: asks the server. 0 a file, 1 nothing there (or a folder), 2 the
// question could not be asked.
int quirandel_web_look_up(const char* path);
// Whether the page could not take the one-copy lock before the show.
int quirandel_web_lock_refused();

// --- the music: the page's <audio> element ---
void quirandel_web_play_music(const char* path, int loop);
void quirandel_web_stop_music();

// --- text: the browser draws it, the show blends it ---
// Draws `text` white on a transparent scratch canvas; `box` receives its
// width and height and where the pen started: the column of x's whole pixel
// and the row of the line box's top. 0 when nothing was drawn.
int quirandel_web_text_draw(const char* text, const char* face, double pixelSize, int bold,
                            int italic, double penFraction, int* box);
// The coverage (0-255) of the last drawing, a byte per pixel, row by row.
void quirandel_web_text_coverage(std::uint8_t* out);
}
