#pragma once
#include "SupportDefs.h"

struct entry_ref;

// An absolute path in the file system.
class BPath {
 public:
  BPath();
  explicit BPath(const char* path);
  BPath(const BPath& other);
  BPath& operator=(const BPath& other);
  ~BPath();

  status_t SetTo(const entry_ref* ref);
  status_t SetTo(const char* path);
  void Unset();
  status_t InitCheck() const;
  const char* Path() const;  // null unless initialised
  const char* Leaf() const;

 private:
  char* fPath;
  status_t fStatus;
};
