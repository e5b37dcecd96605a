// Shapes and storage of the real arrays that the matrix statements work on.
#pragma once

#include <cstdint>

#include "basic/symbol.h"

// Rows and columns; a one-dimensional array is n x 1.
inline int64_t MatRows(const Symbol *s) { return s->value.x.dims.dim1; }
inline int64_t MatCols(const Symbol *s)
{
    return s->value.type == T_REAL_ARRAY1 ? 1 : s->value.x.dims.dim2;
}
inline int64_t MatCount(const Symbol *s) { return MatRows(s) * MatCols(s); }
inline double *MatData(const Symbol *s) { return static_cast<double *>(s->value.v.ptr); }
inline bool MatIsReal(const Symbol *s) { return s->value.type == T_REAL_ARRAY1 || s->value.type == T_REAL_MAT2; }

// The symbol of an existing array ("Matrix '%s' not dimensioned." when there is none).
Symbol *MatExisting(const char *name);
// The square two-dimensional real matrix of that name, for det and inv.
Symbol *MatSquare(const char *name);
// Between two steps of a long matrix statement (a row, an elimination step): a break that is due
// stops the statement, the double temporary `work` let go first.
void StopIfBreakDue(double *work);
// The whole result of a statement, built in the double temporary, becomes the storage of the real array s
// (of its shape): the temporary is kept as it and the old storage let go, with no copy. A bound array's
// storage is a library record's: the result is copied into it and the temporary let go.
void MatTakeResult(Symbol *s, double *result);
