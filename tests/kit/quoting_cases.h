#pragma once
// Arguments and how quoteArg writes them; the Windows tests also split each back with
// CommandLineToArgvW.

#include <string>
#include <vector>

struct quotingCase {
  std::string arg;
  std::string quoted;
};

inline const std::vector<quotingCase> quotingCases = {
    {"", R"("")"},
    {"plain", "plain"},
    {" ", R"(" ")"},
    {"a b", R"("a b")"},
    {"a\tb", "\"a\tb\""},
    {"  two  blanks  ", R"("  two  blanks  ")"},
    {R"(")", R"(\")"},
    {R"(a"b)", R"(a\"b)"},
    {R"(say "hi")", R"("say \"hi\"")"},
    {R"(C:\dir\)", R"(C:\dir\)"},
    {R"(C:\my dir\)", R"("C:\my dir\\")"},
    {R"(C:\my dir\\)", R"("C:\my dir\\\\")"},
    {R"(\\server\share)", R"(\\server\share)"},
    {R"(a\"b)", R"(a\\\"b)"},
    {R"(a\\"b c)", R"("a\\\\\"b c")"},
    {R"(\)", R"(\)"},
    {R"(\ )", R"("\ ")"},
    {"-days=0x1e", "-days=0x1e"},
    {"caf\xc3\xa9 \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xf0\x9f\x98\x80\""},
};
