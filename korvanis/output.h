#pragma once

#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace korvanis {

// A stream straight onto a file descriptor that keeps the cause of a failed write.
class descriptor_buffer : public std::streambuf {
public:
    explicit descriptor_buffer(int descriptor);
    descriptor_buffer(const descriptor_buffer&) = delete;
    descriptor_buffer& operator=(const descriptor_buffer&) = delete;

    // errno of the first write that failed, 0 while every write succeeded.
    int failure() const { return failure_; }

protected:
    int_type overflow(int_type character) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    bool write_all(const char* text, std::size_t count);
    bool drain();

    int descriptor_;
    int failure_ = 0;
    char buffer_[8192];
};

// Output whose every line group is sent and checked with send(): a write that fails (full
// device, closed descriptor, I/O error) becomes one error line naming what was lost and why.
class checked_output : public std::ostream {
public:
    checked_output(int descriptor, std::string what, std::ostream& err);

    // Sends everything written so far; false, after the error line, when it could not be written.
    bool send();

private:
    descriptor_buffer buffer_;
    std::string what_;
    std::ostream& err_;
    bool reported_ = false;
};

// `text` with backslashes, control characters and bytes that are not UTF-8 written as escapes
// (\\, \n, \t, \x7f), so that a value echoed in an error keeps the error on one line.
std::string escaped(std::string_view text);

// What keeps `text` from being a user's plain text ("is 300 characters long"); empty when it is
// UTF-8 of 1 to `most_characters` characters without control characters.
std::string plain_text_fault(std::string_view text, std::size_t most_characters);

}  // namespace korvanis
