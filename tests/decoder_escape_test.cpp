// Escape through the stand-in keyboard: during a decode it stops it with -1;
// a press made before XSETWINPARMS does not.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <rastel/rastel.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <win16/keyboard.h>

#include <thread>
#include <vector>

#include "engine_state.h"
#include "support/decode_harness.h"
#include "support/gif_data.h"

namespace {

using namespace testsupport;
using rastel::State;

// Lines of 8 pixels, line k all of colour k % 4; a clear code before each
// line keeps every line's codes 3 bits wide.
std::vector<uint8_t> linesStream(int lines) {
    std::vector<int> codes;
    for (int k = 0; k < lines; ++k) {
        codes.push_back(4);
        for (int i = 0; i < 8; ++i) codes.push_back(k % 4);
    }
    codes.push_back(5);
    return subBlocks(packCodes(codes, 2));
}

class DecoderEscape : public ::testing::Test {
protected:
    void SetUp() override { resetLibrary(); }
    void TearDown() override { Win16ResetKeyboard(); }
};

TEST_F(DecoderEscape, HeldDuringTheDecodeStopsAfterTheFirstLine) {
    MemoryImage image(8, 10, 0x33);
    describeMemoryOutput(image, 8);
    Win16PressKey(VK_ESCAPE);
    EXPECT_EQ(decodeBytes(linesStream(10), {.minCodeSize = 2, .lineWidth = 8, .imageHeight = 10}), -1);
    EXPECT_EQ(State.AbortFlag, 1);
    EXPECT_EQ(State.EscapeFlag, 1);
    EXPECT_EQ(State.EndOfData, -1);
    EXPECT_EQ(State.LineRow, 1);
    EXPECT_EQ(image.rowCopy(0, 0, 8), std::vector<uint8_t>(8, 0));
    EXPECT_EQ(image.rowCopy(1, 0, 8), std::vector<uint8_t>(8, 0x33));
    // The flags stay until the next decode, which clears them.
    Win16ReleaseKey(VK_ESCAPE);
    Win16TakeInput();
    XSETWINPARMS(1, 0, 0, 0, 0, 0, 0, 0, 8);
    std::vector<uint8_t> data = linesStream(10);
    EXPECT_EQ(decodeBytes(data, {.minCodeSize = 2, .lineWidth = 8, .imageHeight = 10}), int32_t(data.size() - 1));
    EXPECT_EQ(State.AbortFlag, 0);
    EXPECT_EQ(State.EscapeFlag, 0);
}

TEST_F(DecoderEscape, PressReleasedBeforeSetWinParmsDoesNotStop) {
    MemoryImage image(8, 10, 0x33);
    Win16PressKey(VK_ESCAPE);
    Win16ReleaseKey(VK_ESCAPE);  // the key's messages are still queued
    describeMemoryOutput(image, 8);
    std::vector<uint8_t> data = linesStream(10);
    EXPECT_EQ(decodeBytes(data, {.minCodeSize = 2, .lineWidth = 8, .imageHeight = 10}), int32_t(data.size() - 1));
    EXPECT_EQ(State.EscapeFlag, 0);
    EXPECT_EQ(image.rowCopy(9, 0, 8), std::vector<uint8_t>(8, 1));
}

TEST_F(DecoderEscape, PressAndReleaseAfterSetWinParmsStillStops) {
    // Pressed since the last query counts, even when the key is up again.
    MemoryImage image(8, 10, 0x33);
    describeMemoryOutput(image, 8);
    Win16PressKey(VK_ESCAPE);
    Win16ReleaseKey(VK_ESCAPE);
    EXPECT_EQ(decodeBytes(linesStream(10), {.minCodeSize = 2, .lineWidth = 8, .imageHeight = 10}), -1);
}

TEST_F(DecoderEscape, PolledWithNoOutputAtAll) {
    MemoryImage image(8, 10, 0x33);
    describeMemoryOutput(image, 8, 0);
    Win16PressKey(VK_ESCAPE);
    EXPECT_EQ(decodeBytes(linesStream(10), {.minCodeSize = 2, .lineWidth = 8, .imageHeight = 10}), -1);
    EXPECT_EQ(State.LineRow, 1);
}

TEST_F(DecoderEscape, PressedWhileTheDecodeWaitsForData) {
    // The data comes through a pipe: the first part holds three lines, and
    // Escape is pressed before the rest is written, so the decode is under
    // way (or about to start) when the key goes down.
    MemoryImage image(8, 40, 0x33);
    describeMemoryOutput(image, 8);
    std::vector<uint8_t> data = linesStream(40);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const size_t firstPart = 40;  // three whole lines and a bit
    std::thread writer([&] {
        ssize_t w = ::write(fds[1], data.data(), firstPart);
        (void)w;
        // Once the decoder has taken the first part it soon waits for more.
        int pending = 1;
        while (::ioctl(fds[0], FIONREAD, &pending) == 0 && pending > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Win16PressKey(VK_ESCAPE);
        w = ::write(fds[1], data.data() + firstPart, data.size() - firstPart);
        (void)w;
        ::close(fds[1]);
    });
    XDISKPARMS(uint16_t(fds[0]), 0);
    const int32_t result = decode({.minCodeSize = 2, .lineWidth = 8, .imageHeight = 40});
    writer.join();
    ::close(fds[0]);
    EXPECT_EQ(result, -1);
    EXPECT_GE(State.LineRow, 1);
    EXPECT_LT(State.LineRow, 40);
    EXPECT_EQ(image.rowCopy(39, 0, 8), std::vector<uint8_t>(8, 0x33));
}

TEST_F(DecoderEscape, CheckKeyAnswers999OnlyWhileTheKeyIsDown) {
    EXPECT_NE(CHKESCKEY(), 999);
    Win16PressKey(VK_ESCAPE);
    EXPECT_EQ(CHKESCKEY(), 999);
    EXPECT_EQ(State.KeyState[VK_ESCAPE] & 0x80, 0x80);
    Win16ReleaseKey(VK_ESCAPE);
    EXPECT_NE(CHKESCKEY(), 999);  // the toggle bit, set by the press, does not count
    EXPECT_EQ(State.KeyState[VK_ESCAPE], 0x01);
    Win16PressKey(VK_ESCAPE);
    EXPECT_EQ(CHKESCKEY(), 999);
    Win16ReleaseKey(VK_ESCAPE);
    EXPECT_NE(CHKESCKEY(), 999);
    EXPECT_EQ(State.KeyState[VK_ESCAPE], 0);
}

}  // namespace
