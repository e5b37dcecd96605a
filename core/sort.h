// Typed in-place sorts of plain arrays, ascending and descending.
#pragma once

#include <cstdint>

// Each sorts a[0 .. n-1] in place and returns 0; n < 1 returns 0 at once.
// Already ordered input costs one pass (ascending forms also reverse a
// descending array in one pass); otherwise quicksort down to partitions of
// 16, then one insertion pass. Recursion depth stays logarithmic.
int sort_u16_ascending(uint16_t *a, int32_t n);
int sort_u16_descending(uint16_t *a, int32_t n);
int sort_i32_ascending(int32_t *a, int32_t n);
int sort_i32_descending(int32_t *a, int32_t n);
int sort_i32b_ascending(int32_t *a, int32_t n);
int sort_i32b_descending(int32_t *a, int32_t n);
int sort_f32_ascending(float *a, int32_t n);
int sort_f32_descending(float *a, int32_t n);
int sort_f64_ascending(double *a, int32_t n);
int sort_f64_descending(double *a, int32_t n);
// The insertion pass alone.
int insertion_sort_i32_ascending(int32_t *a, int32_t n);
int insertion_sort_i32_descending(int32_t *a, int32_t n);
