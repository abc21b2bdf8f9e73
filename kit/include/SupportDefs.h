/*
 * Gives the kit its fixed-width integer names and its status codes, where B_OK is zero and the
 * failures are negative.
 */
#pragma once
// Basic types and status codes of the kit.
#include <cstdint>

typedef int8_t int8;
typedef uint8_t uint8;
typedef int16_t int16;
typedef uint16_t uint16;
typedef int32_t int32;
typedef uint32_t uint32;
typedef int64_t int64;
typedef uint64_t uint64;
typedef unsigned char uchar;

typedef int32 status_t;
typedef int32 thread_id;
typedef int32 team_id;
typedef int32 port_id;

enum : status_t {
  B_OK = 0,
  B_ERROR = -1,
  // The lowest int32, written as a subtraction because 2147483648 does not fit an int.
  B_NO_MEMORY = -2147483647 - 1,
  B_BAD_VALUE = B_NO_MEMORY + 5,
  B_NO_INIT = B_NO_MEMORY + 13,
  B_BAD_INDEX = B_NO_MEMORY + 12,
  B_NAME_NOT_FOUND = B_NO_MEMORY + 11,
  B_ENTRY_NOT_FOUND = B_NO_MEMORY + 0x6003,
  B_BAD_TYPE = B_NO_MEMORY + 6,
};
