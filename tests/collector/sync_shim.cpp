// Preloaded into the collector (LD_PRELOAD): its fdatasync and fsync fail with EIO while the file
// named by COLLECTOR_SYNC_CONTROL holds "fail", and wait while it holds "stall", as a failing or
// frozen disk would. Anything else in the file, or no file, lets them through.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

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

} // namespace

extern "C" int fdatasync(int fd)
{
  if (as_the_disk_would() != 0)
    return -1;
  static const auto call = real<int (*)(int)>("fdatasync");
  return call(fd);
}

extern "C" int fsync(int fd)
{
  if (as_the_disk_would() != 0)
    return -1;
  static const auto call = real<int (*)(int)>("fsync");
  return call(fd);
}
