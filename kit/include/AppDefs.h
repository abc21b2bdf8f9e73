#pragma once
#include "SupportDefs.h"

// System message codes (four characters, as the platform writes them).
enum : uint32 {
  B_QUIT_REQUESTED = 0x5f515251,  // '_QRQ'
  B_READY_TO_RUN = 0x5f525452,    // '_RTR'
};
