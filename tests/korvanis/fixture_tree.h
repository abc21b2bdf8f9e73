#pragma once
// A small tree of files in place of /proc, /sys and /etc, removed again at the end of the test.

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

class fixture_tree {
public:
    explicit fixture_tree(const std::vector<std::pair<std::string, std::string>>& files)
        : root_(std::filesystem::temp_directory_path() / ("korvanis-system-" + std::to_string(::getpid())))
    {
        std::filesystem::remove_all(root_);
        for (const auto& [path, text] : files) {
            std::filesystem::create_directories((root_ / path).parent_path());
            std::ofstream(root_ / path) << text;
        }
    }
    ~fixture_tree() { std::filesystem::remove_all(root_); }
    std::string root() const { return root_.string(); }

private:
    std::filesystem::path root_;
};
