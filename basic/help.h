// The help system: the built-in summary, the syntax help file, the function signatures and the
// program's help comments.
#pragma once

#include <cstdint>

#include <cstdio>
#include <string>

constexpr char SYNTAX_HELP_FILE[] = "TinkraSyntax.txt";
constexpr int HELP_PATTERN_MAX = 100;    // characters of a pattern that count
constexpr int HELP_FILE_LINE_MAX = 159;  // characters read from the syntax help file at a time
constexpr int64_t HELP_FILE_MAX = int64_t(16) << 20;  // bytes of the syntax help file: a larger one is not read

// The text the help command writes.
extern const char HELP_SUMMARY[];

// Mode 0: the syntax help, the special symbols and the built-in functions whose text contains
// the pattern (null: all); mode 1: the program's help comments. On a terminal, a text longer than
// it goes through the pager.
void HelpCommand(const char *pattern, int mode);
// Whether the output is a terminal and the help text of the mode (as HelpCommand's; 2: the whole
// syntax help file) for the upper-cased search (null: all) fits on it; the text in *text (empty when
// it could not be gathered, or the output is no terminal).
bool HelpFitsTheTerminal(const char *search, int mode, std::string *text);
// 0 when the upper-cased pattern occurs in the upper-cased text (its first 4,095 characters) or
// there is no pattern, 1 when it does not.
int PatternMismatch(const char *pattern, const char *text);
// The lines of the syntax help file that contain the pattern.
void PrintSyntaxHelp(const char *pattern, FILE *stream);
// The signatures of the built-in functions whose name contains the pattern.
void PrintFunctionList(const char *pattern, FILE *stream);
// The help comments ("!!" comments) of the program lines that contain the pattern.
void ListHelpComments(const char *pattern, FILE *stream);
// The syntax help file that can be read: the current directory's, else the installation's, else (with
// WX_INSTALL_DIR not set) the source tree's; null when none can be read. The text stays valid until the next call.
const char *FindSyntaxHelpFile();
// The installation's syntax help file name (shown when there is none).
const char *InstalledSyntaxHelpFile();
// The syntax help file of the source tree the console was built from, as the build says (null when it
// does not): found there when the installation has none and WX_INSTALL_DIR is not set.
const char *SourceSyntaxHelpFile();
