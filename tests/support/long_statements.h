// The statements whose work grows with the user's data and runs for seconds at sizes a user reaches,
// each as a small program: lines 10 to 80 make its data, line 90 prints the marker, line 100 is the
// statement and line 110 prints what only a statement that ran to its end lets through. A stopped
// statement is reported at line 100; the text typed after the stop shows what it left.
#pragma once

#include <ostream>
#include <string>

namespace long_statements {

struct Row {
    const char *name;
    const char *data;       // lines 10 to 80
    const char *statement;  // line 100
    const char *check;      // typed once the statement has stopped ("": nothing to look at)
    const char *left;       // what the check prints: what the stopped statement left
};

// Test names and failure messages name a row by its name.
inline void PrintTo(const Row &row, std::ostream *os)
{
    *os << row.name;
}

// Printed by line 90 in two pieces, so that the terminal's echo of the program never holds it.
inline const char kMarker[] = "long statement\n";
inline const char kAfter[] = "ran to its end";

// A dense square matrix b = J + I (every element 1, the diagonal 2: invertible, and every step of an
// elimination has work to do) of n x n beside a and c of the same size, a(1,1) set to 7, x to 7 and n
// to the size.
inline std::string square(int n)
{
    const std::string d = std::to_string(n) + "," + std::to_string(n);
    return "10 dim a(" + d + "), b(" + d + "), c(" + d + ")\n20 mat b = (1)\n30 mat c = idn\n40 mat b = b + c\n"
           "50 a(1,1) = 7\n60 x = 7\n65 n = " + std::to_string(n) + "\n";
}

inline const Row kRows[] = {
    // A stopped product leaves its target as it was: it is built apart and becomes the target once whole.
    {"a matrix product", "", "mat a = b * c", "print a(1,1)\n", "\n7\n"},
    // The inverse is written only once the elimination is done.
    {"a matrix inverse", "", "mat a = inv(b)", "print a(1,1)\n", "\n7\n"},
    {"a determinant", "", "x = det(b)", "print x\n", "\n7\n"},
    // Millions of numbers into a file, a row a line.
    {"a whole matrix into a file", "70 assign @f to \"matrix.txt\" \"w\"\n", "mat output @f; b", "", ""},
    // And read back from one, into all three matrices: the rows read keep what they read (twos), the
    // rest what they held (c's last element its 1). (A line of the file holds a row; the string that
    // makes it is long enough for kSize numbers.)
    {"a whole matrix from a file",
     "70 dim r$[4000]\n71 for j = 1 to n\n72 r$ = r$ & \"2 \"\n73 next j\n74 assign @f to \"matrix.txt\" \"w\"\n"
     "75 for i = 1 to 3 * n\n76 output @f; r$\n77 next i\n78 assign @f to \"matrix.txt\"\n",
     "mat enter @f; a, b, c", "print c(n, n)\n", "\n1\n"},
};

// The size of the rows' matrices: each statement takes seconds of an optimised build's processor time.
constexpr int kSize = 2000;
static_assert(2 * kSize <= 4000, "a line of the file that \"a whole matrix from a file\" reads holds a row");

// The program of a row on matrices of n x n.
inline std::string program(const Row &row, int n = kSize)
{
    return square(n) + row.data + "90 print \"long \"; \"statement\"\n100 " + row.statement +
           "\n110 print \"ran to \"; \"its end\"\n";
}

}  // namespace long_statements
