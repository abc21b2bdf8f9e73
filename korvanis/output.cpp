/*
 * Buffers stream text in front of a file descriptor, keeps the errno of the first failed write and
 * turns it into one error line. Text collects in the put area and goes out through drain and
 * write_all when it no longer fits or the stream is flushed; send() flushes and then checks the
 * outcome. The rest walks text one UTF-8 sequence at a time, either to escape it for a single line
 * or to say why it is not plain text.
 */
#include "output.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace korvanis {

descriptor_buffer::descriptor_buffer(int descriptor) : descriptor_(descriptor) { setp(buffer_, buffer_ + sizeof buffer_); }

bool descriptor_buffer::write_all(const char* text, std::size_t count)
{
    // Once a failure is recorded, later calls write nothing and return false, so failure_ keeps
    // the first cause.
    while (count > 0 && failure_ == 0) {
        const ssize_t written = ::write(descriptor_, text, count);
        if (written < 0) {
            if (errno != EINTR)
                failure_ = errno;
            continue;
        }
        // write() may take less than it was given: when 5000 of 8192 bytes are taken, the loop
        // goes on with the last 3192.
        text += written;
        count -= static_cast<std::size_t>(written);
    }
    return failure_ == 0;
}

bool descriptor_buffer::drain()
{
    const bool sent = write_all(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    // The buffer is emptied even after a failure; that drops its text but leaves overflow() room
    // for its character.
    setp(buffer_, buffer_ + sizeof buffer_);
    return sent;
}

descriptor_buffer::int_type descriptor_buffer::overflow(int_type character)
{
    if (!drain())
        return traits_type::eof();
    if (traits_type::eq_int_type(character, traits_type::eof()))
        return traits_type::not_eof(character);
    *pptr() = traits_type::to_char_type(character);
    pbump(1);
    return character;
}

std::streamsize descriptor_buffer::xsputn(const char* text, std::streamsize count)
{
    // With 8000 of the 8192 bytes in use, 192 more are copied in, while 193 go straight to the
    // descriptor. The buffer has to drain first, or the new text would overtake the older.
    if (count > epptr() - pptr()) {
        if (!drain() || !write_all(text, static_cast<std::size_t>(count)))
            return 0;
        return count;
    }
    std::memcpy(pptr(), text, static_cast<std::size_t>(count));
    pbump(static_cast<int>(count));
    return count;
}

int descriptor_buffer::sync() { return drain() ? 0 : -1; }

checked_output::checked_output(int descriptor, std::string what, std::ostream& err)
    : std::ostream(nullptr), buffer_(descriptor), what_(std::move(what)), err_(err)
{
    // The base class is built before buffer_, hence the null buffer above; rdbuf() attaches the
    // real one and clears the error state that null had set.
    rdbuf(&buffer_);
}

bool checked_output::send()
{
    flush();
    if (buffer_.failure() == 0 && good())
        return true;
    if (!reported_) {
        // EIO is the cause given when the stream is bad although no write recorded an errno.
        const int cause = buffer_.failure() != 0 ? buffer_.failure() : EIO;
        err_ << "korvanis: cannot write " << what_ << ": " << std::strerror(cause) << '\n' << std::flush;
        reported_ = true;
    }
    return false;
}

namespace {

// Length of the well-formed UTF-8 sequence at the start of `text`, 0 when it is not one.
std::size_t utf8_length(std::string_view text)
{
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xbf;  // the range of the second byte
    if (lead < 0x80)
        return 1;
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0)
            low = 0xa0;  // no overlong forms
        if (lead == 0xed)
            high = 0x9f;  // no surrogates
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0)
            low = 0x90;
        if (lead == 0xf4)
            high = 0x8f;  // nothing past U+10FFFF
    } else
        return 0;
    // The size test comes first so that a sequence cut short is not read past its end. ED A0 80 is
    // refused here, as A0 lies above the 9F set for ED.
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xbf)
            return 0;
    return length;
}

// C1 controls (U+0080 to U+009F) steer terminals as much as C0 ones and DEL do.
bool control_character(std::string_view sequence, std::size_t length)
{
    const unsigned char first = static_cast<unsigned char>(sequence[0]);
    if (length == 1)
        return first < 0x20 || first == 0x7f;
    // C2 85 (U+0085) is a control, C2 A0 (the no-break space) is not.
    return length == 2 && first == 0xc2 && static_cast<unsigned char>(sequence[1]) < 0xa0;
}

void append_hex(std::string& out, unsigned char value)
{
    constexpr char digits[] = "0123456789abcdef";
    out += "\\x";
    out += digits[value >> 4];
    out += digits[value & 0xf];
}

}  // namespace

std::string escaped(std::string_view text)
{
    std::string out;
    while (!text.empty()) {
        const unsigned char first = static_cast<unsigned char>(text[0]);
        const std::size_t length = utf8_length(text);
        // One-byte controls are left to the chain below, which has short forms for some. A
        // malformed byte is escaped alone and decoding restarts at the next, so FF 41 becomes
        // \xffA.
        if (length == 0 || (length == 2 && control_character(text, length))) {
            const std::size_t bytes = length == 0 ? 1 : length;
            for (std::size_t i = 0; i < bytes; ++i)
                append_hex(out, static_cast<unsigned char>(text[i]));
            text.remove_prefix(bytes);
            continue;
        }
        if (length > 1)
            out.append(text.substr(0, length));
        else if (first == '\\')
            out += "\\\\";
        else if (first == '\n')
            out += "\\n";
        else if (first == '\t')
            out += "\\t";
        else if (first == '\r')
            out += "\\r";
        else if (first < 0x20 || first == 0x7f)
            append_hex(out, first);
        else
            out += static_cast<char>(first);
        text.remove_prefix(length);
    }
    return out;
}

std::string plain_text_fault(std::string_view text, std::size_t most_characters)
{
    // Counts code points, not bytes; in the loop it is the number already passed, hence the + 1 in
    // the messages.
    std::size_t characters = 0;
    for (std::string_view rest = text; !rest.empty(); ++characters) {
        const std::size_t length = utf8_length(rest);
        if (length == 0)
            return "holds a byte that is not UTF-8 at character " + std::to_string(characters + 1);
        if (control_character(rest, length))
            return "holds a control character (" + escaped(rest.substr(0, length)) + ") at character " +
                   std::to_string(characters + 1);
        rest.remove_prefix(length);
    }
    if (characters == 0)
        return "is empty";
    if (characters > most_characters)
        return "is " + std::to_string(characters) + " characters long";
    return {};
}

}  // namespace korvanis
