// Forced into every C++ file by GCC 12 alone (CMakeLists.txt): the character copies of the standard
// library's strings read with -Wrestrict off. GCC 12 takes those copies, inlined into a string's
// assignment or concatenation (a literal given to a string, `"RS" + std::to_string(n)`), for copies
// of unbounded size that overlap (GCC bugs 105329 and 105651, mended in GCC 13): a false report at
// every such line of ours. The warning stays on for everything else, so that a real overlapping copy
// in our own code is still reported; a string's own copies never overlap (it moves its text itself
// when the source lies within it).
#pragma once
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#include <bits/char_traits.h>
#pragma GCC diagnostic pop
