/*
 * Checks InputFromMessage, which turns a window message and its wParam into the show's input. A
 * press of any mouse button becomes a Click, and WM_CHAR becomes a Key carrying its character
 * code, control codes included. Close and session-end messages become Close, marked by their
 * source. Every other message listed gives no event.
 */
#include "platform/win32/window_messages.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/case_name.h"

namespace quirandel {
namespace {

// An empty expected means the message must give no event at all.
struct MessageCase {
    const char* name;
    UINT message;
    WPARAM wParam;
    std::optional<InputEvent> expected;
};

// Key events carry the WM_CHAR code unchanged; for example, Enter is 13 and Ctrl+C is 3.
InputEvent Key(int character) {
    return InputEvent{InputEvent::Kind::Key, character, false};
}
constexpr InputEvent kClick{InputEvent::Kind::Click, 0, false};
constexpr InputEvent kCloseFromWindowSystem{InputEvent::Kind::Close, 0, false};
// The third field, fromSession, is true only for Close events that come from the session messages.
constexpr InputEvent kCloseFromSession{InputEvent::Kind::Close, 0, true};

class InputFromMessageTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(InputFromMessageTest, GivesTheShowsInput) {
    const std::optional<InputEvent> input = InputFromMessage(GetParam().message, GetParam().wParam);
    // Presence is compared first, and the fields only when both sides hold a value, so expected is
    // never dereferenced while empty.
    ASSERT_EQ(input.has_value(), GetParam().expected.has_value());
    if (!input) return;
    EXPECT_EQ(input->kind, GetParam().expected->kind);
    EXPECT_EQ(input->character, GetParam().expected->character);
    EXPECT_EQ(input->fromSession, GetParam().expected->fromSession);
}

// WM_ENDSESSION with FALSE means the session goes on, so only TRUE closes the show. WM_SYSCHAR and
// WM_DEADCHAR carry characters but give no Key, and button releases, pointer moves, the wheel and
// WM_KEYDOWN give nothing.
INSTANTIATE_TEST_SUITE_P(
    Messages, InputFromMessageTest,
    ::testing::Values(
        MessageCase{"LeftButton", WM_LBUTTONDOWN, MK_LBUTTON, kClick},
        MessageCase{"RightButton", WM_RBUTTONDOWN, MK_RBUTTON, kClick},
        MessageCase{"MiddleButton", WM_MBUTTONDOWN, MK_MBUTTON, kClick},
        MessageCase{"SideButton", WM_XBUTTONDOWN, MAKEWPARAM(0, XBUTTON1), kClick},
        MessageCase{"Letter", WM_CHAR, 'a', Key('a')}, MessageCase{"Enter", WM_CHAR, 13, Key(13)},
        MessageCase{"Escape", WM_CHAR, 27, Key(27)}, MessageCase{"Backspace", WM_CHAR, 8, Key(8)},
        MessageCase{"Tab", WM_CHAR, 9, Key(9)}, MessageCase{"CtrlC", WM_CHAR, 3, Key(3)},
        MessageCase{"NonAscii", WM_CHAR, 0x00E9, Key(0x00E9)},
        MessageCase{"Close", WM_CLOSE, 0, kCloseFromWindowSystem},
        MessageCase{"SessionEnding", WM_QUERYENDSESSION, 0, kCloseFromSession},
        MessageCase{"SessionEnds", WM_ENDSESSION, TRUE, kCloseFromSession},
        MessageCase{"SessionGoesOn", WM_ENDSESSION, FALSE, std::nullopt},
        MessageCase{"ButtonReleased", WM_LBUTTONUP, 0, std::nullopt},
        MessageCase{"PointerMoved", WM_MOUSEMOVE, 0, std::nullopt},
        MessageCase{"Wheel", WM_MOUSEWHEEL, MAKEWPARAM(0, 120), std::nullopt},
        MessageCase{"ArrowKeyDown", WM_KEYDOWN, VK_LEFT, std::nullopt},
        MessageCase{"FunctionKeyDown", WM_KEYDOWN, VK_F5, std::nullopt},
        MessageCase{"ShiftAlone", WM_KEYDOWN, VK_SHIFT, std::nullopt},
        MessageCase{"LetterWithAlt", WM_SYSCHAR, 'a', std::nullopt},
        MessageCase{"DeadKey", WM_DEADCHAR, '^', std::nullopt}),
    CaseName());

}  // namespace
}  // namespace quirandel
