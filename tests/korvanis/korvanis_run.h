#pragma once
// Runs the real korvanis executable and captures what it prints.

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <initializer_list>
#include <sched.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

struct korvanis_result {
    int status = -1;  // exit status, or -1 when it did not exit normally
    std::string out;
    std::string err;
};

class captured_file {
public:
    captured_file()
    {
        const char* base = std::getenv("TMPDIR");
        path_ = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/korvanis-test-XXXXXX";
        const int fd = ::mkstemp(path_.data());
        if (fd >= 0)
            ::close(fd);
    }
    ~captured_file() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }
    std::string text() const
    {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
    }

private:
    std::string path_;
};

// Where the child's standard output goes: a file the result captures, a device, or nowhere.
struct standard_output {
    enum { captured, device, closed } kind = captured;
    // A literal, not a std::string: GCC 12 at -O3 sees a std::string member of a table
    // built at start-up as used uninitialized.
    const char* device_path = "";
};

inline korvanis_result run_korvanis(const std::vector<std::string>& arguments,
                                    std::initializer_list<std::string> extra_environment = {}, const standard_output& output = {})
{
    // The emulator's words are separated by blanks (the build joins them so).
    std::vector<std::string> words;
    std::istringstream emulator(KORVANIS_EMULATOR);
    for (std::string word; emulator >> word;)
        words.push_back(word);
    words.push_back(KORVANIS_EXECUTABLE);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    std::vector<std::string> environment(extra_environment);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    for (char** entry = environ; *entry != nullptr; ++entry)
        envp.push_back(*entry);
    envp.push_back(nullptr);

    captured_file out, err;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output.kind == standard_output::closed)
        posix_spawn_file_actions_addclose(&actions, 1);
    else
        posix_spawn_file_actions_addopen(
            &actions, 1, output.kind == standard_output::device ? output.device_path : out.path().c_str(), O_WRONLY | O_TRUNC, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err.path().c_str(), O_WRONLY | O_TRUNC, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);

    korvanis_result result;
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << argv[0];
        return result;
    }
    int wait_status = 0;
    if (::waitpid(child, &wait_status, 0) == child && WIFEXITED(wait_status))
        result.status = WEXITSTATUS(wait_status);
    result.out = out.text();
    result.err = err.text();
    return result;
}

// How many CPUs this process, and so korvanis started from it, may run on.
inline std::size_t usable_cpu_count()
{
    cpu_set_t mask;
    CPU_ZERO(&mask);
    return sched_getaffinity(0, sizeof mask, &mask) == 0 ? static_cast<std::size_t>(CPU_COUNT(&mask)) : 1;
}

inline std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}
