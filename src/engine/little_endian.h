// Memory as the x86 code sees it: little-endian values of 1, 2 or 4 bytes at
// any alignment, whatever the byte order of the processor that runs the
// portable engine.
#pragma once

#include <stdint.h>
#include <string.h>

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr bool kBigEndianHost = true;
#else
constexpr bool kBigEndianHost = false;
#endif

inline uint32_t LoadLittle32(const uint8_t* at) {
    uint32_t value;
    memcpy(&value, at, 4);
    return kBigEndianHost ? __builtin_bswap32(value) : value;
}

inline uint32_t LoadLittle16(const uint8_t* at) {
    uint16_t value;
    memcpy(&value, at, 2);
    return kBigEndianHost ? __builtin_bswap16(value) : value;
}

inline void StoreLittle32(uint8_t* at, uint32_t value) {
    if (kBigEndianHost) value = __builtin_bswap32(value);
    memcpy(at, &value, 4);
}

inline void StoreLittle16(uint8_t* at, uint32_t value) {
    uint16_t half = uint16_t(value);
    if (kBigEndianHost) half = __builtin_bswap16(half);
    memcpy(at, &half, 2);
}

// width 1, 2 or 4.
inline uint32_t LoadLittle(const uint8_t* at, uint32_t width) {
    if (width == 4) return LoadLittle32(at);
    if (width == 2) return LoadLittle16(at);
    return at[0];
}

inline void StoreLittle(uint8_t* at, uint32_t width, uint32_t value) {
    if (width == 4) StoreLittle32(at, value);
    else if (width == 2) StoreLittle16(at, value);
    else at[0] = uint8_t(value);
}
