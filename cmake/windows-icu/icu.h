// The part of the C interface of the system ICU of Windows 10 (1903) and later (system32\icu.dll,
// unversioned names) that the layout engine and the image list's natural order call, for toolchains
// whose headers lack it (mingw-w64). The values are those of ICU's stable C API; icu.def lists the
// same functions for the import library. A function the core starts to call is added to both files.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int8_t UBool;
typedef int32_t UChar32;
#ifdef __cplusplus
typedef char16_t UChar;
#else
typedef uint16_t UChar;
#endif

typedef enum UErrorCode {
    U_USING_DEFAULT_WARNING = -127,
    U_ZERO_ERROR = 0,
} UErrorCode;
#define U_FAILURE(x) ((x) > U_ZERO_ERROR)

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

// Collation, for the natural order of the image list.
typedef struct UCollator UCollator;
typedef enum UColAttribute {
    UCOL_NUMERIC_COLLATION = 7,
} UColAttribute;
typedef enum UColAttributeValue {
    UCOL_ON = 17,
} UColAttributeValue;

UCollator* ucol_open(const char* loc, UErrorCode* status);
void ucol_close(UCollator* coll);
void ucol_setAttribute(UCollator* coll, UColAttribute attr, UColAttributeValue value,
                       UErrorCode* status);
int32_t ucol_getSortKey(const UCollator* coll, const UChar* source, int32_t sourceLength,
                        uint8_t* result, int32_t resultLength);
UChar* u_strFromUTF8WithSub(UChar* dest, int32_t destCapacity, int32_t* pDestLength,
                            const char* src, int32_t srcLength, UChar32 subchar,
                            int32_t* pNumSubstitutions, UErrorCode* pErrorCode);

#ifdef __cplusplus
}
#endif
