// Typed sorts: ordered, reversed, equal and random arrays of every type in both directions.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "core/sort.h"

namespace {

// Each sort is checked against std::sort or, for large arrays, against a tally of the values, so a
// lost or repeated element shows up as well as a wrong order. A Sorts pair binds the two
// directions for one element type, which lets the same templates drive each pair. large_patterns
// feeds long patterned arrays to check_large, and random_sizes feeds short random ones to
// check_both. The remaining tests call the functions directly for empty counts, signs and extreme
// values.
template <typename T>
struct Sorts {
    int (*up)(T *, int32_t);
    int (*down)(T *, int32_t);
};

const Sorts<uint16_t> u16{sort_u16_ascending, sort_u16_descending};
const Sorts<int32_t> i32{sort_i32_ascending, sort_i32_descending};
const Sorts<int32_t> i32b{sort_i32b_ascending, sort_i32b_descending};
const Sorts<float> f32{sort_f32_ascending, sort_f32_descending};
const Sorts<double> f64{sort_f64_ascending, sort_f64_descending};

template <typename T>
void check_both(const Sorts<T> &s, std::vector<T> v, const char *what)
{
    // Each direction sorts its own copy, so the descending run never starts from the ascending
    // result.
    std::vector<T> up = v, down = v, want_up = v, want_down = v;
    std::sort(want_up.begin(), want_up.end());
    std::sort(want_down.begin(), want_down.end(), std::greater<T>());
    // A failed ASSERT returns from this helper only; the calling loop still goes on to its next
    // size.
    ASSERT_EQ(s.up(up.data(), int32_t(up.size())), 0);
    ASSERT_EQ(s.down(down.data(), int32_t(down.size())), 0);
    EXPECT_TRUE(up == want_up) << what << " ascending, n = " << v.size();
    EXPECT_TRUE(down == want_down) << what << " descending, n = " << v.size();
}

// Sorted in the direction asked and holding the same values (all below 60000).
template <typename T>
void check_large(const Sorts<T> &s, const std::vector<T> &v, const char *what)
{
    // Values serve as indexes here, so one below 0 or at 60000 and above would write outside the
    // vector.
    std::vector<int> count(60000);
    for (T x : v)
        count[size_t(x)]++;
    for (bool up : {true, false}) {
        std::vector<T> out = v;
        ASSERT_EQ((up ? s.up : s.down)(out.data(), int32_t(out.size())), 0);
        std::vector<int> seen(60000);
        size_t misplaced = 0;
        for (size_t i = 0; i < out.size(); i++) {
            seen[size_t(out[i])]++;
            // The i > 0 test comes first and keeps out[i - 1] inside the array; equal neighbours
            // are not counted as misplaced.
            misplaced += i > 0 && (up ? out[i] < out[i - 1] : out[i] > out[i - 1]);
        }
        EXPECT_EQ(misplaced, 0u) << what << (up ? " ascending" : " descending");
        EXPECT_TRUE(seen == count) << what;
    }
}

template <typename T>
void large_patterns(const Sorts<T> &s)
{
    const int n = 1000000;
    std::vector<T> v(n);
    // The last element is 999999 * 0.05999, about 59989.9, which stays under the 60000 slots of
    // check_large.
    for (int i = 0; i < n; i++)
        v[i] = T(i * 0.05999);  // ascending, with runs of equal values
    check_large(s, v, "ascending");
    std::reverse(v.begin(), v.end());
    check_large(s, v, "descending");
    check_large(s, std::vector<T>(n, T(7)), "equal");
    // A sawtooth: ordered runs that defeat the one-pass tests.
    v.resize(n / 10);
    // 100000 elements make 100 teeth running from 0 to 999, so each value occurs 100 times.
    for (int i = 0; i < n / 10; i++)
        v[i] = T(i % 1000);
    check_large(s, v, "sawtooth");
}

template <typename T>
void random_sizes(const Sorts<T> &s, std::mt19937 &rng)
{
    // 50000 fits uint16_t and is exact in float, so the conversion to T changes no value.
    std::uniform_int_distribution<int> val(0, 50000);
    for (int n : {1, 2, 3, 5, 15, 16, 17, 31, 100, 1000, 4097}) {
        std::vector<T> v(n);
        for (T &x : v)
            x = T(val(rng));
        check_both(s, v, "random");
    }
}

}  // namespace

TEST(Sort, MillionOrderedReversedAndEqual)
{
    large_patterns(i32);
    large_patterns(f64);
}

TEST(Sort, RandomArraysOfEveryType)
{
    // The fixed seed repeats the same arrays on each run. The generator is shared, so a changed
    // size or order of calls alters the arrays that follow.
    std::mt19937 rng(12345);
    random_sizes(u16, rng);
    random_sizes(i32, rng);
    random_sizes(i32b, rng);
    random_sizes(f32, rng);
    random_sizes(f64, rng);
}

TEST(Sort, EmptyAndNegativeCountsTouchNothing)
{
    // An ascending sort of all three would put 1 first, so a 3 still in a[0] shows the array was
    // left alone.
    int32_t a[3] = {3, 1, 2};
    EXPECT_EQ(sort_i32_ascending(a, 0), 0);
    EXPECT_EQ(sort_i32_descending(a, -5), 0);
    EXPECT_EQ(insertion_sort_i32_ascending(a, 0), 0);
    EXPECT_EQ(a[0], 3);
    // With a count of 0 even a null array is accepted and answered with 0.
    EXPECT_EQ(sort_f64_ascending(nullptr, 0), 0);
}

TEST(Sort, SmallCases)
{
    int32_t r[5] = {5, 4, 3, 2, 1};
    sort_i32_ascending(r, 5);
    EXPECT_TRUE(std::is_sorted(r, r + 5));
    int32_t u[5] = {1, 2, 3, 4, 5};
    sort_i32_descending(u, 5);
    EXPECT_TRUE(std::is_sorted(u, u + 5, std::greater<int32_t>()));

    uint16_t w[4] = {65535, 0, 300, 1};
    sort_u16_ascending(w, 4);
    // Taken as signed 16-bit, 65535 would be -1 and come first.
    EXPECT_EQ(w[3], 65535);  // unsigned order
    // The minimum catches a comparison done by subtraction: 5 minus it overflows int32_t.
    int32_t s[4] = {5, -1, 0, std::numeric_limits<int32_t>::min()};
    sort_i32_ascending(s, 4);
    EXPECT_EQ(s[0], std::numeric_limits<int32_t>::min());
    EXPECT_EQ(s[1], -1);
    float f[4] = {1.5f, -2.0f, 0.0f, -0.25f};
    sort_f32_descending(f, 4);
    EXPECT_EQ(f[0], 1.5f);
    EXPECT_EQ(f[3], -2.0f);
}

TEST(Sort, InsertionOnly)
{
    int32_t a[6] = {4, -3, 9, 0, 9, 1};
    insertion_sort_i32_ascending(a, 6);
    EXPECT_TRUE(std::is_sorted(a, a + 6));
    // The input is now in ascending order, the reverse of what this call must produce.
    insertion_sort_i32_descending(a, 6);
    EXPECT_TRUE(std::is_sorted(a, a + 6, std::greater<int32_t>()));
}
