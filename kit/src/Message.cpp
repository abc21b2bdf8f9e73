/*
 * Stores a message as a code and a flat list of named values, each an int32, a string, a bool or a
 * pointer. The typed Add and Find methods are thin wrappers: Fields::Add and Fields::Find hold the
 * rules on names and types. Names may repeat, and a lookup scans in the order of adding.
 */
#include "Message.h"

#include <string>
#include <variant>
#include <vector>

namespace {
using Value = std::variant<int32, std::string, bool, void*>;
struct Field {
  std::string name;
  Value value;
};
}  // namespace

struct BMessage::Fields {
  std::vector<Field> list;

  // The first value of that name, or null; B_NAME_NOT_FOUND / B_BAD_TYPE through `status`.
  template <class T>
  const T* Find(const char* name, status_t* status) const {
    if (!name) {
      *status = B_BAD_VALUE;
      return nullptr;
    }
    for (const Field& field : list) {
      if (field.name != name) continue;
      // The first field of that name settles the result. Add keeps one type per name, so a later
      // one could not match either.
      const T* value = std::get_if<T>(&field.value);
      *status = value ? B_OK : B_BAD_TYPE;
      return value;
    }
    *status = B_NAME_NOT_FOUND;
    return nullptr;
  }

  // Values of one name share one type, as on the platform.
  status_t Add(const char* name, Value value) {
    if (!name) return B_BAD_VALUE;
    // After AddInt32("count", 1), AddString("count", "a") gives B_BAD_TYPE, while
    // AddInt32("count", 2) appends a second value; FindInt32 still returns 1.
    for (const Field& field : list)
      if (field.name == name && field.value.index() != value.index()) return B_BAD_TYPE;
    list.push_back(Field{name, std::move(value)});
    return B_OK;
  }
};

BMessage::BMessage() : what(0), fFields(new Fields) {}

BMessage::BMessage(uint32 w) : what(w), fFields(new Fields) {}

// The two messages share no fields, but a pointer value is copied as an address, so both refer to
// the same object.
BMessage::BMessage(const BMessage& other) : what(other.what), fFields(new Fields(*other.fFields)) {}

BMessage& BMessage::operator=(const BMessage& other) {
  if (this != &other) {
    what = other.what;
    *fFields = *other.fFields;
  }
  return *this;
}

BMessage::~BMessage() { delete fFields; }

status_t BMessage::AddInt32(const char* name, int32 value) { return fFields->Add(name, value); }

status_t BMessage::FindInt32(const char* name, int32* value) const {
  status_t status;
  const int32* found = fFields->Find<int32>(name, &status);
  // With a null `value` the call just tests name and type. On failure *value is left untouched.
  if (found && value) *value = *found;
  return status;
}

status_t BMessage::AddString(const char* name, const char* value) {
  if (!value) return B_BAD_VALUE;
  // The explicit std::string keeps a bare char pointer from being converted to the variant's bool,
  // as older language rules allow.
  return fFields->Add(name, std::string(value));
}

status_t BMessage::FindString(const char* name, const char** value) const {
  status_t status;
  const std::string* found = fFields->Find<std::string>(name, &status);
  // Points into the message's own storage: adding a field, MakeEmpty, assignment or destruction
  // can invalidate it.
  if (found && value) *value = found->c_str();
  return status;
}

status_t BMessage::AddBool(const char* name, bool value) { return fFields->Add(name, value); }

status_t BMessage::FindBool(const char* name, bool* value) const {
  status_t status;
  const bool* found = fFields->Find<bool>(name, &status);
  if (found && value) *value = *found;
  return status;
}

status_t BMessage::AddPointer(const char* name, const void* value) {
  // The variant holds plain void*, so const is dropped; the message never frees the object.
  return fFields->Add(name, const_cast<void*>(value));
}

status_t BMessage::FindPointer(const char* name, void** value) const {
  status_t status;
  void* const* found = fFields->Find<void*>(name, &status);
  if (found && value) *value = *found;
  return status;
}

bool BMessage::HasField(const char* name) const {
  if (!name) return false;
  for (const auto& field : fFields->list)
    if (field.name == name) return true;
  return false;
}

bool BMessage::IsEmpty() const { return fFields->list.empty(); }

// The code in `what` stays.
void BMessage::MakeEmpty() { fFields->list.clear(); }
