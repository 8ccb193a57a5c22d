// The launcher's resources: the icon OSTREL and the dialog template
// ABOUTBOX, as the module hands them to the loader.
#pragma once

#include <win16/kernel.h>

#include <cstdint>
#include <vector>

namespace osl {

// Ids of the panel's controls.
constexpr uint16_t kTitleText = 103;
constexpr uint16_t kNoticeLine1 = 104;
constexpr uint16_t kNoticeLine2 = 105;
constexpr uint16_t kIconControl = 106;

extern const char kTitle[];
extern const char kNotice1[];
extern const char kNotice2[];

// The module "OSL" and its two resources.
const Win16Module& module();

// The resources' bytes, for tests that read them back.
const std::vector<uint8_t>& iconImage();
const std::vector<uint8_t>& aboutBoxTemplate();

}  // namespace osl
