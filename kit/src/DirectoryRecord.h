#pragma once
// Directories the kit has named in entry_refs, so that a ref can be turned back into a path.
#include <string>

#include "SupportDefs.h"

namespace kit {
void RememberDirectory(int32 device, int64 inode, const std::string& path);
bool RecallDirectory(int32 device, int64 inode, std::string* path);
}  // namespace kit
