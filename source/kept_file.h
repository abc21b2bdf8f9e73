#pragma once
// A file about to be replaced, kept beside it under the time it was last written, so that
// nothing the user wrote in it is lost.

#include <optional>
#include <string>

// Moves FILENAME, when it is a regular file, to "NAME-YYYYMMDD-HHMMSS.EXT" beside it: its
// modification time in local time, as the user's clock reads it, and "-2", "-3", ... after it
// while that name is taken. The move never replaces another file. Returns the name it now has,
// or nullopt when FILENAME is no regular file (absent, a directory, a link).
// Throws EFrontError when it cannot be moved; FILENAME is then as it was.
std::optional<std::string> KEEP_OLD_FILE(const std::string &FILENAME);
