// Arrays of the dim statement: numeric, integer and string arrays and sized string variables.
#pragma once

#include <cstdint>

struct TreeNode;

constexpr int32_t DIM_MAX_EXTENT = 10000;        // each dimension 1 to 10,000
constexpr int64_t DIM_MAX_ELEMENTS = 10000000;   // dim1 * dim2 at most
constexpr int32_t DIM_DEFAULT_WIDTH = 32;        // string width when none is written

// The dim statement: the statement node (op DIM) or its first DIMLIST node.
void ExecDim(TreeNode *list);
// A real (elementType T_REAL) or integer (T_INTEGER) array of one or two dimensions, all zero.
void DimNumeric(int count, int32_t d1, int32_t d2, const char *name, uint32_t elementType);
// A string of width characters (count 0) or a string array of one or two dimensions, all empty.
void DimString(int count, int32_t d1, int32_t d2, const char *name, int32_t width);

