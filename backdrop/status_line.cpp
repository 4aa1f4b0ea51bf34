// The status line: date, time of day and whole minutes watched, at a random
// height near the left edge in a random colour.
#include <cmath>
#include <string>

#include "backdrop/captions.h"
#include "show/form1.h"
#include "show/poison.h"  // last: see the header

namespace quirandel {

namespace {

// The last two characters of `prefix` followed by the digits of `value`.
std::string LastTwo(const char* prefix, int value) {
    std::string text = prefix;
    text += std::to_string(value);
    return text.substr(text.size() - 2);
}

}  // namespace

void Form1::ShowStatusLine() {
    Entered("ShowStatusLine");
    rt_.SetFontBold(true);
    rt_.SetFontItalic(true);
    rt_.SetFontSize(static_cast<Single>(std::floor(TwipsPerPixel * 20 / 15.0) * TextScale));
    const int red = static_cast<int>(std::floor(rt_.Random() * 255.0));
    const int green = static_cast<int>(std::floor(rt_.Random() * 255.0));
    const int blue = static_cast<int>(std::floor(rt_.Random() * 255.0));
    rt_.SetForeColor(RgbColour(red, green, blue));
    rt_.SetFontName(kCaptionFace);
    rt_.SetCurrentX(static_cast<Single>(TextScale * 10.0));
    rt_.SetCurrentY(static_cast<Single>(std::floor((ScreenH - 30.0) * rt_.Random()) + 10));

    int hour = rt_.HourNow();
    const char* suffix = hour < 12 ? " AM" : " PM";
    if (hour >= 13) hour -= 12;

    // Counted on the monotonic clock rather than from the times of day, so
    // the minutes stay right across any number of midnights and never go
    // negative when the wall clock is set back.
    double elapsed = rt_.MonotonicSeconds() - StartMonotonic;
    if (elapsed < 0) elapsed = 0;
    SpentMinutes = RoundToLong(elapsed) / 60;

    const std::string date = rt_.DateText();
    const std::string hh = LastTwo(" ", hour);
    const std::string mm = LastTwo("00", rt_.MinuteNow());

    std::string text = "* TOBRANIK * ";
    text += date;
    text += suffix;
    text += hh;
    text += ":";
    text += mm;
    text += " * Spend ";
    text += std::to_string(SpentMinutes);
    text += " minutes *";
    rt_.Print(text);
}

}  // namespace quirandel
