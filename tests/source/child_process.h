#pragma once
// A test's body run in a child process, so that what it changes of its process (its user, its
// time zone, the system calls it may make) ends with it.

#include <cerrno>
#include <cstddef>
#include <exception>
#include <functional>
#include <iterator>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <string>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// What BODY returned, "threw: " and the message of what it threw, or how the child ended otherwise.
inline std::string IN_CHILD(const std::function<std::string()> &BODY)
{
  int ENDS[2];
  if (::pipe(ENDS) != 0)
    return "no pipe";
  const pid_t CHILD = ::fork();
  if (CHILD < 0)
    return "no child";
  if (CHILD == 0) {
    ::close(ENDS[0]);
    std::string ANSWER;
    try {
      ANSWER = BODY();
    } catch (const std::exception &FAILURE) {
      ANSWER = std::string("threw: ") + FAILURE.what();
    }
    for (std::size_t DONE = 0; DONE < ANSWER.size();) {
      const ssize_t WRITTEN = ::write(ENDS[1], ANSWER.data() + DONE, ANSWER.size() - DONE);
      if (WRITTEN <= 0)
        ::_exit(2);
      DONE += static_cast<std::size_t>(WRITTEN);
    }
    ::_exit(0);
  }
  ::close(ENDS[1]);
  std::string ANSWER;
  char BUFFER[4096];
  for (ssize_t GOT; (GOT = ::read(ENDS[0], BUFFER, sizeof BUFFER)) != 0;)
    if (GOT > 0)
      ANSWER.append(BUFFER, static_cast<std::size_t>(GOT));
    else if (errno != EINTR)
      break;
  ::close(ENDS[0]);
  int STATUS = 0;
  if (::waitpid(CHILD, &STATUS, 0) != CHILD || !WIFEXITED(STATUS) || WEXITSTATUS(STATUS) != 0)
    ANSWER += " (the child did not end well)";
  return ANSWER;
}

// Root writes anywhere: a child that is root becomes the nobody user. False when it cannot.
inline bool GIVE_UP_ROOT() { return ::geteuid() != 0 || ::setuid(65534) == 0; }

// Every later renameat2 of this process fails with ERROR_CODE, as on a file system that refuses
// it (EINVAL) or where it is not allowed (EPERM). False when the filter cannot be set.
inline bool REFUSE_RENAMEAT2(int ERROR_CODE)
{
  sock_filter FILTER[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(ERROR_CODE) & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog PROGRAM{static_cast<unsigned short>(std::size(FILTER)), FILTER};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &PROGRAM) == 0;
}
