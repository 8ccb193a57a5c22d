// Key state as GetAsyncKeyState, GetKeyboardState and GetInputState report it.
#include <gtest/gtest.h>
#include <win16/keyboard.h>

namespace {

class Keys : public ::testing::Test {
protected:
    void SetUp() override { Win16ResetKeyboard(); }
    void TearDown() override { Win16ResetKeyboard(); }
};

TEST_F(Keys, AsyncStateHasDownBitAndPressedSinceLastQuery) {
    EXPECT_EQ(GetAsyncKeyState(VK_ESCAPE), 0);
    Win16PressKey(VK_ESCAPE);
    EXPECT_EQ(static_cast<uint16_t>(GetAsyncKeyState(VK_ESCAPE)), 0x8001);
    EXPECT_EQ(static_cast<uint16_t>(GetAsyncKeyState(VK_ESCAPE)), 0x8000);  // query cleared bit 0
    Win16ReleaseKey(VK_ESCAPE);
    EXPECT_EQ(GetAsyncKeyState(VK_ESCAPE), 0);
    // Pressed and released between two queries: only the pressed bit.
    Win16PressKey(VK_ESCAPE);
    Win16ReleaseKey(VK_ESCAPE);
    EXPECT_EQ(GetAsyncKeyState(VK_ESCAPE), 1);
    EXPECT_EQ(GetAsyncKeyState(VK_ESCAPE), 0);
    // The high byte of the argument does not pick another key.
    Win16PressKey(VK_ESCAPE);
    EXPECT_EQ(static_cast<uint16_t>(GetAsyncKeyState(0x100 | VK_ESCAPE)), 0x8001);
}

TEST_F(Keys, KeyboardStateHasDownAndToggleBits) {
    uint8_t state[256];
    Win16PressKey(VK_ESCAPE);
    GetKeyboardState(state);
    EXPECT_EQ(state[VK_ESCAPE], 0x81);
    EXPECT_EQ(state[static_cast<unsigned char>('A')], 0);
    Win16ReleaseKey(VK_ESCAPE);
    GetKeyboardState(state);
    EXPECT_EQ(state[VK_ESCAPE], 0x01);  // toggled once
    Win16PressKey(VK_ESCAPE);
    Win16ReleaseKey(VK_ESCAPE);
    GetKeyboardState(state);
    EXPECT_EQ(state[VK_ESCAPE], 0x00);  // toggled back
    GetKeyboardState(nullptr);
}

TEST_F(Keys, InputStaysPendingUntilTaken) {
    EXPECT_EQ(GetInputState(), 0);
    Win16PressKey('A');
    EXPECT_NE(GetInputState(), 0);
    EXPECT_NE(GetInputState(), 0);  // asking does not take it
    Win16TakeInput();
    EXPECT_EQ(GetInputState(), 0);
    Win16ReleaseKey('A');
    EXPECT_NE(GetInputState(), 0);
}

}  // namespace
