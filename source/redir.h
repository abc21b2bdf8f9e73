#pragma once
// Runs a program through the system shell with its standard streams sent to files, plus a
// direct run without the shell and the path routines that go with it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Written only by DOSEXECUTE.
extern std::int32_t IOSTATUS;       // 0, 2 (empty path) or 8 (not started, 127, or a signal)
extern std::uint16_t EXECUTERESULT; // exit code; 128 + signal number after a signal

// TEXT as one shell word: in apostrophes, each inner apostrophe written as '\''.
std::string SHELL_WORD(std::string_view TEXT);

// The shell command EXECUTEREDIR runs: PROGNAME (trailing blanks dropped) as a word, a blank,
// COMLINE unchanged, then the redirections of the non-empty file names, each name a word.
std::string REDIR_COMMAND(std::string_view PROGNAME, std::string_view COMLINE, std::string_view REDIRSTDIN,
                          std::string_view REDIRSTDOUT, std::string_view REDIRSTDERR);

// True only when the shell ran the command and it ended with status 0.
bool EXECUTEREDIR(std::string_view PROGNAME, std::string_view COMLINE, std::string_view REDIRSTDIN,
                  std::string_view REDIRSTDOUT, std::string_view REDIRSTDERR);

// Runs COMMAND with /bin/sh -c and waits, as system() does, returning the shell's wait status,
// or -1 when no shell could be started or COMMAND holds a zero byte (the shell would only get
// the part in front of it). A shell still running when the program exits is ended with it.
std::int32_t MYSHELLEXEC(const std::string &COMMAND);

// The words of COMLINE: separated by blanks, tabs and line feeds; a part in double quotes
// belongs to one word, without its quotes.
std::vector<std::string> SPLIT_COMLINE(std::string_view COMLINE);

// Runs PROGNAME (through FIXPATH, not looked up) with the words of COMLINE and waits.
void DOSEXECUTE(std::string_view PROGNAME, std::string_view COMLINE);

// Redirecting this program's own streams is not supported here.
bool CHANGEREDIROUT(std::string_view REDIR, bool APPENDTOFILE);
bool CHANGEREDIRIN(std::string_view REDIR);
bool CHANGEREDIRERROR(std::string_view REDIR, bool APPENDTOFILE);
void RESTOREREDIROUT();
void RESTOREREDIRIN();
void RESTOREREDIRERROR();
void DISABLEREDIROUT();
void DISABLEREDIRIN();
void DISABLEREDIRERROR();
void ENABLEREDIROUT();
void ENABLEREDIRIN();
void ENABLEREDIRERROR();
void REDIRDISABLEALL();
void REDIRENABLEALL();
void INITREDIR();

// S with every backslash written as "/".
std::string FIXPATH(std::string_view S);
// The file system has an entry of that name, file or directory.
bool FILEEXIST(const std::string &FILENAME);
// PATH with a trailing "/", unless it is empty or ends in "/" or ":".
std::string COMPLETEDIR(std::string_view PATH);
// FILENAME itself, else the first directory of $PATH (":" or ";" between them) holding it;
// on success FILENAME becomes the path found.
bool LOCATEEXEFILE(std::string &FILENAME);
