#pragma once

#include <cstdio>
#include <string>

// One line from in, without its line feed. When in is the terminal, what is typed is not
// shown: a password or private key must not stay on the screen or in its scroll-back.
std::string readSecretLine(std::FILE* in);

// One line from in, without its line feed (and without a carriage return before it).
std::string readLine(std::FILE* in);
