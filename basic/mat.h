// The mat statements and the matrix functions det, dot and sum over real arrays.
#pragma once

#include <cstdint>

struct KeywordEntry;
struct Symbol;
struct TreeNode;

// ---- whole-array input and printing ----
// mat input (channelId null), mat read (channelId null) and mat enter @channelId, over the
// VARLIST chain.
void ExecMatInput(uint32_t op, const char *channelId, TreeNode *list);
// mat print / mat output @id: the print head node (PRINT or OUTPUT) and the first list node.
void ExecMatPrint(TreeNode *channelNode, TreeNode *list);

// ---- real-matrix statements (names as written) ----
// The real array of that name ("Matrix '%s' not dimensioned.", "'%s' not a real number matrix.").
Symbol *MatLookup(const char *name);
// Requires both to be real arrays of the same shape.
void MatConform(const Symbol *a, const char *aName, const Symbol *b, const char *bName);
void MatAssign(const char *a, const char *b);
void MatAddSub(uint32_t op, const char *a, const char *b, const char *c);  // MAT_ADD, MAT_SUB
void MatMult(const char *a, const char *b, const char *c);
// MAT_SC_ASS (b unused), MAT_SC_ADD, MAT_SC_SUB, MAT_SC_MUL with the scalar expression.
void MatScalar(uint32_t op, const char *a, TreeNode *scalar, const char *b);
void MatTrn(const char *a, const char *b);
void MatIdn(const char *a);
void MatZer(const char *a);
// a = the inverse of the square matrix b; a singular matrix is an error and changes nothing.
void MatInv(const char *a, const char *b);
void MatFunc0(const char *a, const KeywordEntry *func);
void MatFunc1(const char *a, const KeywordEntry *func, const char *b);
void MatFunc2(const char *a, const KeywordEntry *func, const char *b, const char *c);

// ---- matrix functions ----
double MatDet(const char *name);  // the determinant of a square real matrix
double MatDot(const char *a, const char *b);
double MatPrdSum(uint32_t op, const char *name);  // op SUM: the sum of all elements

// ---- vector kernels ----
// y := y + alpha * x over n elements with strides (a negative stride counts from the far end);
// nothing for n below 1 or alpha 0.
void MatAxpy(int32_t n, double alpha, const double *x, int32_t incx, double *y, int32_t incy);
// The strided dot product; 0 for n below 1.
double MatDotStrided(int32_t n, const double *x, int32_t incx, const double *y, int32_t incy);
