/*
 * Holds an absolute, normalised path as a heap string with a status beside it, set from text or
 * from an entry_ref. Each SetTo clears the old path first, so a failure leaves no path, only the
 * error in the status. A path given as text need not exist, whereas a ref's directory is checked
 * on disk.
 */
#include "Path.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "DirectoryRecord.h"
#include "Entry.h"

namespace {

// A path is kept without a trailing slash, except the root itself.
char* CopyOfPath(std::string text) {
  // Normalising leaves "/tmp/a/" with its slash, which goes here; the size test spares "/".
  if (text.size() > 1 && text.back() == '/') text.pop_back();
  return strdup(text.c_str());
}

}  // namespace

BPath::BPath() : fPath(nullptr), fStatus(B_NO_INIT) {}

BPath::BPath(const char* path) : fPath(nullptr), fStatus(B_NO_INIT) { SetTo(path); }

BPath::BPath(const BPath& other)
    : fPath(other.fPath ? strdup(other.fPath) : nullptr), fStatus(other.fStatus) {}

BPath& BPath::operator=(const BPath& other) {
  if (this != &other) {
    Unset();
    fPath = other.fPath ? strdup(other.fPath) : nullptr;
    fStatus = other.fStatus;
  }
  return *this;
}

BPath::~BPath() { Unset(); }

// The ref's directory is found again by (device, inode) among the directories the kit has named,
// and must still be that directory.
status_t BPath::SetTo(const entry_ref* ref) {
  Unset();
  // The name must be a single component, since a slash would lead into another directory.
  if (!ref || !ref->name || !*ref->name || std::strchr(ref->name, '/')) return fStatus = B_BAD_VALUE;
  std::string directory;
  if (!kit::RecallDirectory(ref->device, ref->directory, &directory)) return fStatus = B_ENTRY_NOT_FOUND;
  struct stat info;
  // The recorded path may be stale if the directory was renamed or replaced. The casts are those
  // of get_ref_for_path, so the numbers compare alike.
  if (stat(directory.c_str(), &info) != 0 || static_cast<int32>(info.st_dev) != ref->device ||
      static_cast<int64>(info.st_ino) != ref->directory)
    return fStatus = B_ENTRY_NOT_FOUND;
  // Folds the "." that stands for the root: "/" and "." give "/".
  const std::filesystem::path full = (std::filesystem::path(directory) / ref->name).lexically_normal();
  fPath = CopyOfPath(full.string());
  return fStatus = fPath ? B_OK : B_NO_MEMORY;
}

status_t BPath::SetTo(const char* path) {
  Unset();
  if (!path || !*path) return fStatus = B_BAD_VALUE;
  std::error_code error;
  // Works on the text alone: "a/../b" in "/tmp" becomes "/tmp/b", without following links.
  const std::filesystem::path full = std::filesystem::absolute(path, error).lexically_normal();
  if (error) return fStatus = B_ENTRY_NOT_FOUND;
  fPath = CopyOfPath(full.string());
  return fStatus = fPath ? B_OK : B_NO_MEMORY;
}

void BPath::Unset() {
  std::free(fPath);
  fPath = nullptr;
  fStatus = B_NO_INIT;
}

status_t BPath::InitCheck() const { return fStatus; }

const char* BPath::Path() const { return fStatus == B_OK ? fPath : nullptr; }

const char* BPath::Leaf() const {
  if (fStatus != B_OK) return nullptr;
  const char* slash = std::strrchr(fPath, '/');
  // "/tmp/a" gives "a"; the root gives an empty string, not null.
  return slash ? slash + 1 : fPath;
}
