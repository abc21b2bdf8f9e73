#pragma once
#include "SupportDefs.h"

// Names a file by its directory (device and inode) and its own name.
struct entry_ref {
  entry_ref();
  entry_ref(int32 device, int64 directory, const char* name);
  entry_ref(const entry_ref& other);
  entry_ref& operator=(const entry_ref& other);
  ~entry_ref();
  status_t set_name(const char* name);

  int32 device;
  int64 directory;
  char* name;
};

// Fills `ref` for the file at `path`.
status_t get_ref_for_path(const char* path, entry_ref* ref);
