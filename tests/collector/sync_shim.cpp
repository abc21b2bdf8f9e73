// Preloaded into the collector (LD_PRELOAD): its fdatasync and fsync fail with EIO while the file
// named by COLLECTOR_SYNC_CONTROL holds "fail", and wait while it holds "stall", as a failing or
// frozen disk would. Anything else in the file, or no file, lets them through. With
// COLLECTOR_SYNC_RECORD, each sync that succeeds adds "SIZE PATH" to that file: the file's size
// when the sync began, all of which is then on disk.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

char mode()
{
  const char *control = std::getenv("COLLECTOR_SYNC_CONTROL");
  if (control == nullptr)
    return 0;
  const int saved = errno;
  char first = 0;
  const int fd = ::open(control, O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    if (::read(fd, &first, 1) != 1)
      first = 0;
    ::close(fd);
  }
  errno = saved;
  return first;
}

// 0 to go on to the real call, else -1 with errno set.
int as_the_disk_would()
{
  for (char m = mode(); m == 's'; m = mode()) {
    const timespec pause{0, 10'000'000};
    ::nanosleep(&pause, nullptr);
  }
  if (mode() == 'f') {
    errno = EIO;
    return -1;
  }
  return 0;
}

template <typename F> F real(const char *name) { return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name)); }

// Calls the real sync of fd, and records what it made durable.
int synced(int (*sync)(int), int fd)
{
  struct stat before {};
  const bool sized = ::fstat(fd, &before) == 0;
  const int result = sync(fd);
  const char *record = std::getenv("COLLECTOR_SYNC_RECORD");
  if (result != 0 || record == nullptr || !sized)
    return result;
  const int saved = errno;
  char path[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = ::readlink(link.c_str(), path, sizeof path - 1);
  if (length > 0) {
    const std::string line = std::to_string(before.st_size) + " " + std::string(path, static_cast<std::size_t>(length)) + "\n";
    const int out = ::open(record, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (out >= 0) {
      [[maybe_unused]] const ssize_t written = ::write(out, line.data(), line.size());
      ::close(out);
    }
  }
  errno = saved;
  return result;
}

} // namespace

extern "C" int fdatasync(int fd)
{
  if (as_the_disk_would() != 0)
    return -1;
  static const auto call = real<int (*)(int)>("fdatasync");
  return synced(call, fd);
}

extern "C" int fsync(int fd)
{
  if (as_the_disk_would() != 0)
    return -1;
  static const auto call = real<int (*)(int)>("fsync");
  return synced(call, fd);
}
