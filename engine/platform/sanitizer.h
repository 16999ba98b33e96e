// Whether the build runs under AddressSanitizer: HEARTWOOD_ADDRESS_SANITIZER is 1 then and 0
// otherwise, for GCC (which defines __SANITIZE_ADDRESS__) and Clang (which has the feature).
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define HEARTWOOD_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HEARTWOOD_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef HEARTWOOD_ADDRESS_SANITIZER
#define HEARTWOOD_ADDRESS_SANITIZER 0
#endif
