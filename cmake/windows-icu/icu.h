// The part of the C interface of the system ICU of Windows 10 (1903) and later (system32\icu.dll,
// unversioned names) that the layout engine calls, for toolchains whose headers lack it
// (mingw-w64). The values are those of ICU's stable C API; icu.def lists the same functions for the
// import library. A function the core starts to call is added to both files.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int8_t UBool;
typedef int32_t UChar32;

typedef enum UCharCategory {
    U_SPACE_SEPARATOR = 12,
} UCharCategory;

typedef enum UCharDirection {
    U_BLOCK_SEPARATOR = 7,
    U_SEGMENT_SEPARATOR = 8,
    U_WHITE_SPACE_NEUTRAL = 9,
} UCharDirection;

typedef enum UProperty {
    UCHAR_NUMERIC_TYPE = 0x1009,
} UProperty;

typedef enum UNumericType {
    U_NT_NONE = 0,
    U_NT_DECIMAL = 1,
    U_NT_DIGIT = 2,
    U_NT_NUMERIC = 3,
} UNumericType;

UBool u_isUWhiteSpace(UChar32 c);
int8_t u_charType(UChar32 c);
UCharDirection u_charDirection(UChar32 c);
int32_t u_getIntPropertyValue(UChar32 c, UProperty which);
int32_t u_charDigitValue(UChar32 c);

#ifdef __cplusplus
}
#endif
