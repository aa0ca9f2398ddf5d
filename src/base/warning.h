// Lines on standard error for what standard output cannot say: why a file was
// refused, and warnings that change nothing else. Standard output stays the
// program's console; each line here begins with the program's name, so that
// it reads alike in a terminal and in a log that mixes several programs.
#pragma once

#include <cstdio>
#include <string_view>

// Where the lines go: standard error unless a test points it elsewhere.
extern std::FILE* warningStream;

// Set once by the program's entry ("covescan32" or "covescan").
void setProgramName(std::string_view name);

// Writes "<program name>: <text>" and a line break, flushed.
void warn(std::string_view text);
