/*
 * Turns a path into an entry_ref, which is a directory's device and inode plus a leaf name, and
 * keeps a process-wide record of the path behind each such pair. get_ref_for_path fills the ref
 * and then records its directory, which is what lets RecallDirectory answer later. Nothing is
 * taken out of the record. Each entry_ref owns a heap copy of its name.
 */
#include "Entry.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <utility>

#include "DirectoryRecord.h"

namespace {

struct Record {
  std::mutex mutex;
  std::map<std::pair<int32, int64>, std::string> directories;
};

Record& TheRecord() {
  // Never deleted, so it can still be used while static objects are destroyed at exit.
  static Record* record = new Record;
  return *record;
}

char* CopyOf(const char* name) { return name ? strdup(name) : nullptr; }

}  // namespace

namespace kit {

void RememberDirectory(int32 device, int64 inode, const std::string& path) {
  Record& record = TheRecord();
  std::lock_guard lock(record.mutex);
  // A pair recorded twice keeps the later path.
  record.directories[{device, inode}] = path;
}

bool RecallDirectory(int32 device, int64 inode, std::string* path) {
  Record& record = TheRecord();
  std::lock_guard lock(record.mutex);
  auto found = record.directories.find({device, inode});
  if (found == record.directories.end()) return false;
  *path = found->second;
  return true;
}

}  // namespace kit

entry_ref::entry_ref() : device(-1), directory(-1), name(nullptr) {}

entry_ref::entry_ref(int32 dev, int64 dir, const char* n)
    : device(dev), directory(dir), name(CopyOf(n)) {}

entry_ref::entry_ref(const entry_ref& other)
    : device(other.device), directory(other.directory), name(CopyOf(other.name)) {}

entry_ref& entry_ref::operator=(const entry_ref& other) {
  if (this != &other) {
    device = other.device;
    directory = other.directory;
    set_name(other.name);
  }
  return *this;
}

entry_ref::~entry_ref() { std::free(name); }

status_t entry_ref::set_name(const char* newName) {
  // Copied before the old name is freed, so `newName` may point into it and a failed copy changes
  // nothing. Null clears the name.
  char* copy = CopyOf(newName);
  if (newName && !copy) return B_NO_MEMORY;
  std::free(name);
  name = copy;
  return B_OK;
}

// The directory must exist; the entry itself need not.
status_t get_ref_for_path(const char* path, entry_ref* ref) {
  if (!path || !*path || !ref) return B_BAD_VALUE;
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(path, error);
  if (error) return B_ENTRY_NOT_FOUND;
  full = full.lexically_normal();
  // "/tmp/a/" has no filename after its last slash; its parent path is "/tmp/a", whose filename is
  // "a".
  if (!full.has_filename()) full = full.parent_path();
  const bool isRoot = full == full.root_path();
  // The root has no parent to be named in, so it is kept as "." within itself.
  const std::filesystem::path leaf = isRoot ? std::filesystem::path(".") : full.filename();
  const std::filesystem::path parent = isRoot ? full : full.parent_path();
  // Resolves symbolic links in the parent only; the leaf may itself be a link and keeps its name.
  const std::filesystem::path directory = std::filesystem::canonical(parent, error);
  if (error) return B_ENTRY_NOT_FOUND;
  struct stat info;
  if (stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return B_ENTRY_NOT_FOUND;
  const auto device = static_cast<int32>(info.st_dev);
  const auto inode = static_cast<int64>(info.st_ino);
  // This step can fail, so it comes before the other members change.
  if (ref->set_name(leaf.c_str()) != B_OK) return B_NO_MEMORY;
  ref->device = device;
  ref->directory = inode;
  kit::RememberDirectory(device, inode, directory.string());
  return B_OK;
}
