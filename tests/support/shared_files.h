// Where the shared sample files are, and how tests that need them skip.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

namespace testsupport {

inline std::filesystem::path sharedDir() { return std::filesystem::path(OSTREL_SHARED_DIR); }

// Skips the calling test, with a message, when the folder is absent.
#define SKIP_WITHOUT_SHARED(sub) \
    do { \
        if (!std::filesystem::is_directory(::testsupport::sharedDir() / (sub))) \
            GTEST_SKIP() << "shared folder " << (::testsupport::sharedDir() / (sub)) << " is absent"; \
    } while (0)

}  // namespace testsupport
