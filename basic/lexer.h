// The BASIC lexer: tokens of the line buffer, and the number and string scanners the input reader shares.
#pragma once

#include <cstdint>

#include "basic/lexer_value.h"

// Puts the lexer at the start of the line buffer in its start-of-line state.
void LexReset();
// The next token of the line; its value goes to *value. 0 is the end of the line.
int Lex(ParseValue *value);
// A word at the position: a command, keyword, built-in function or identifier.
int LexWord(ParseValue *value);
// Whether the line is the command that ends the session (`quit`, `exit`, a prefix the lexer takes for
// one), alone on it, as the parser will read it; nothing is said and the lexer's place is not moved.
bool LineIsQuit(const char *line);
// Who hears of a number past the dialect's limits (an exponent above 38 or below -39, more digits
// than a number may have): a literal of the program text is a compile error, and the number is 0;
// a number the running program reads (input, enter, val) is run-time error 107 "Invalid input",
// which on error catches.
enum class NumberLimits { Compile, Run };
// A number at the position (a leading "-" is kept, "+" dropped): NUMBER with the double.
int ScanNumber(ParseValue *value, NumberLimits limits = NumberLimits::Compile);
// The double a number's text stands for.
double ConvertNumber(const char *text, NumberLimits limits = NumberLimits::Compile);
// 10 to the power n.
double Tenpower(int32_t n);
// A string at the position; quote is the opening quote or 0 for unquoted text up to a
// delimiter; cook turns escapes into characters. STRING with the text.
int ScanString(int quote, int cook, ParseValue *value);
// The text after leading white space, the digits of a line number and further white space.
const char *SkipLineNumber(const char *text);
// Nonzero when the line starts with a name (possibly subscripted) and "=".
int LooksLikeAssignment(const char *line);
// The position's offset in the line buffer.
int32_t LexColumn();
// Moves the position to the line feed (or the end) and ends the text there.
void SkipRestOfLine();
// Nonzero for a line that gets an automatic line number: a tab, then a statement.
int IsAutoNumberLine(const char *line);
// The indentation column of the statement of the line being parsed.
int32_t StatementIndent();
