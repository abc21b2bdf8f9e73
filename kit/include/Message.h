/*
 * Declares a message as a public `what` code plus typed fields that are added and looked up by
 * name.
 */
#pragma once
#include "SupportDefs.h"

// A message: its `what` code and a few named, typed fields.
class BMessage {
 public:
  BMessage();
  explicit BMessage(uint32 what);
  BMessage(const BMessage& other);
  BMessage& operator=(const BMessage& other);
  virtual ~BMessage();

  uint32 what;

  status_t AddInt32(const char* name, int32 value);
  // The value comes back through the pointer, since the return value carries the status.
  status_t FindInt32(const char* name, int32* value) const;
  status_t AddString(const char* name, const char* value);
  status_t FindString(const char* name, const char** value) const;
  status_t AddBool(const char* name, bool value);
  status_t FindBool(const char* name, bool* value) const;
  status_t AddPointer(const char* name, const void* value);
  status_t FindPointer(const char* name, void** value) const;
  bool HasField(const char* name) const;
  bool IsEmpty() const;
  void MakeEmpty();

 private:
  struct Fields;
  // Fields is only declared here, so its layout can change without touching the users of this
  // header.
  Fields* fFields;
};
