// Typed sorts: order test, quicksort down to short partitions, one insertion pass.
#include "core/sort.h"

#include <utility>

namespace {

// Sorts plain number arrays in place through templates that the typed functions at the end
// instantiate. A sort first looks for input already in order, then quicksort splits the array
// until each unsorted piece is shorter than the cutoff, and one insertion pass over the whole
// array finishes the job. Quicksort alone therefore does not leave a sorted array; the two steps
// must run in this order.
constexpr int32_t cutoff = 16;  // shorter partitions are left to the insertion pass

// The comparison is strict, so equal values stop both partition scans and are not shifted by the
// insertion pass.
struct Ascending {
    template <typename T> static bool before(T a, T b) { return a < b; }
};
struct Descending {
    template <typename T> static bool before(T a, T b) { return a > b; }
};

template <typename Order, typename T>
void insertion_pass(T *a, int32_t n)
{
    // After quicksort each element already lies in its final piece of fewer than 16, so the inner
    // loop moves it only a few places.
    for (int32_t i = 1; i < n; i++) {
        T v = a[i];
        int32_t j = i;
        for (; j > 0 && Order::before(v, a[j - 1]); j--)
            a[j] = a[j - 1];
        a[j] = v;
    }
}

// Partitions around the middle element and recurses only into the smaller side,
// looping on the larger, so the depth stays below log2(n) whatever the input.
template <typename Order, typename T>
void quicksort(T *a, int32_t n)
{
    while (n >= cutoff) {
        // The pivot waits in a[0], where it also stops the downward scan, which has no bound test
        // of its own. The upward scan needs i < n, as the pivot may be the largest value.
        std::swap(a[n / 2], a[0]);
        const T pivot = a[0];
        int32_t i = 0, j = n;
        for (;;) {
            for (i++; i < n && Order::before(a[i], pivot); i++) {}
            for (j--; Order::before(pivot, a[j]); j--) {}
            if (j < i)
                break;
            std::swap(a[i], a[j]);
        }
        // a[j] belongs on the pivot's left side, so this swap puts the pivot in its final place.
        std::swap(a[0], a[j]);
        int32_t left = j, right = n - j - 1;
        // With n 100 and j 30, the 30 on the left are sorted by recursion and the loop goes on
        // with the 69 from a + 31.
        if (left < right) {
            quicksort<Order>(a, left);
            a += j + 1;
            n = right;
        } else {
            quicksort<Order>(a + j + 1, right);
            n = left;
        }
    }
}

template <typename T>
int sort_ascending(T *a, int32_t n)
{
    if (n < 1)
        return 0;
    // Both flags stay true for equal neighbours; the scan stops once both have fallen.
    bool up = true, down = true;
    for (int32_t i = 1; i < n && (up || down); i++) {
        up = up && a[i] >= a[i - 1];
        down = down && a[i] <= a[i - 1];
    }
    if (up)
        return 0;
    if (down) {
        for (int32_t k = 0; k < n / 2; k++)
            std::swap(a[k], a[n - 1 - k]);
        return 0;
    }
    quicksort<Ascending>(a, n);
    insertion_pass<Ascending>(a, n);
    return 0;
}

template <typename T>
int sort_descending(T *a, int32_t n)
{
    if (n < 1)
        return 0;
    // Only descending order is recognised here; ascending input goes through the full sort.
    int32_t i = 1;
    while (i < n && a[i - 1] >= a[i])
        i++;
    if (i >= n)
        return 0;
    quicksort<Descending>(a, n);
    insertion_pass<Descending>(a, n);
    return 0;
}

}  // namespace

int sort_u16_ascending(uint16_t *a, int32_t n) { return sort_ascending(a, n); }
int sort_u16_descending(uint16_t *a, int32_t n) { return sort_descending(a, n); }
int sort_i32_ascending(int32_t *a, int32_t n) { return sort_ascending(a, n); }
int sort_i32_descending(int32_t *a, int32_t n) { return sort_descending(a, n); }
// The i32b pair runs the same code as the i32 pair.
int sort_i32b_ascending(int32_t *a, int32_t n) { return sort_ascending(a, n); }
int sort_i32b_descending(int32_t *a, int32_t n) { return sort_descending(a, n); }
int sort_f32_ascending(float *a, int32_t n) { return sort_ascending(a, n); }
int sort_f32_descending(float *a, int32_t n) { return sort_descending(a, n); }
int sort_f64_ascending(double *a, int32_t n) { return sort_ascending(a, n); }
int sort_f64_descending(double *a, int32_t n) { return sort_descending(a, n); }

// Without quicksort first, the cost on unordered input grows with the square of n.
int insertion_sort_i32_ascending(int32_t *a, int32_t n)
{
    insertion_pass<Ascending>(a, n);
    return 0;
}

int insertion_sort_i32_descending(int32_t *a, int32_t n)
{
    insertion_pass<Descending>(a, n);
    return 0;
}
