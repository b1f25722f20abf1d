// How each system reports a code image's protection (one definition per
// system, in protection_linux_test.cpp and protection_windows_test.cpp).
#pragma once

#include <stdint.h>

#include <string>

// "" when every page of the image is readable and executable and not
// writable; else a description of the first page that is not.
std::string PagesNotReadExecute(const uint8_t* image, uint32_t size);
