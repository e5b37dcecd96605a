// Matrix, list, table and typed image families: sizes, keep rules, frees and allocation failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/err.h"
#include "core/hooks.h"
#include "core/matrix.h"
#include "support/failing_alloc.h"

using testalloc::FailingAlloc;

namespace {

// One matrix family seen through function pointers, so every family runs the same cases.
struct Family {
    // Doubles as the key for the mask8 special cases below, which compare it with strcmp, so
    // renaming an entry changes which sizes are expected.
    const char *name;
    void (*init)(mt_matrix_t *);
    int (*alloc)(mt_matrix_t *);
    int (*resize)(mt_matrix_t *, const Window *, uint8_t);
    void (*free)(mt_matrix_t *);
    // True where a failed alloc zeroes the width; the other families keep it. The place (x)
    // survives in both kinds.
    bool forgets_window_on_failure;
};

// mt_resize_intens also takes a frame count. Fixing it at 1 matches the n_frames that with_window
// sets, so intens gives the same element counts as the rest.
int resize_intens1(mt_matrix_t *m, const Window *w, uint8_t keep) { return mt_resize_intens(m, w, 1, keep); }

const Family families[] = {
    {"map32", mt_init_map32, mt_alloc_map32, mt_resize_map32, mt_free_map32, false},
    {"intens", mt_init_intens, mt_alloc_intens, resize_intens1, mt_free_intens, true},
    {"map16", mt_init_map16, mt_alloc_map16, mt_resize_map16, mt_free_map16, true},
    {"mask8", mt_init_mask8, mt_alloc_mask8, mt_resize_mask8, mt_free_mask8, true},
    {"f64", mt_init_f64, mt_alloc_f64, mt_resize_f64, mt_free_f64, false},
    {"f32", mt_init_f32, mt_alloc_f32, mt_resize_f32, mt_free_f32, false},
};

// The init has to come first: it clears the header, and would wipe a window stored before it. No
// block exists yet, so returning the header by value leaves no second owner.
mt_matrix_t with_window(const Family &f, Window w)
{
    mt_matrix_t m;
    f.init(&m);
    m.window = w;
    // The intensity size multiplies the frames in, so 1 keeps it at width x height.
    m.n_frames = 1;
    return m;
}

}  // namespace

TEST(Matrix, HeaderLayout)
{
    mt_matrix_t m;
    // Filling the header with a non-zero pattern makes a field that init forgets show up; an
    // untouched stack variable might be zero by chance.
    std::memset(&m, 0xAB, sizeof m);
    mt_init_map32(&m);
    EXPECT_EQ(m.size, 0u);
    EXPECT_EQ(m.matrix, nullptr);
    EXPECT_EQ(m.window.width, 0);
    EXPECT_EQ(m.n_frames, 0);
    EXPECT_EQ(m.max_value, 0);
}

TEST(Matrix, AllocateEveryFamily)
{
    for (const Family &f : families) {
        // The window reads x, y, width, height. A width of 5 is chosen because it is no multiple
        // of 4, so the mask has to pad and 8 x 3 differs from 5 x 3.
        mt_matrix_t m = with_window(f, {2, 3, 5, 3});
        ASSERT_EQ(f.alloc(&m), 0) << f.name;
        // The mask pads each row to 8 bytes: 24; the others hold 15 elements.
        EXPECT_EQ(m.size, std::strcmp(f.name, "mask8") == 0 ? 24u : 15u) << f.name;
        EXPECT_NE(m.matrix, nullptr);
        f.free(&m);
        EXPECT_EQ(m.matrix, nullptr);
        EXPECT_EQ(m.size, 0u);
        EXPECT_EQ(m.window.width, 0);
        EXPECT_EQ(m.window.height, 0);
        EXPECT_EQ(m.window.x, 2);  // the place stays
        f.free(&m);                // a second free finds nothing
    }
}

TEST(Matrix, EmptyOrNegativeWindowIsRefused)
{
    for (const Family &f : families) {
        // The pair -2 x -3 has the positive product 6, so checking only the product would let it
        // through; each dimension needs its own check.
        for (Window w : {Window{0, 0, 0, 4}, Window{0, 0, 4, 0}, Window{0, 0, -2, -3}, Window{0, 0, -4, 5}}) {
            mt_matrix_t m = with_window(f, w);
            EXPECT_EQ(f.alloc(&m), ERR_PARAM_OUT_OF_RANGE) << f.name;
            EXPECT_EQ(m.matrix, nullptr);
            // A refused window stays as the caller set it in every family, also in those that zero
            // the width when memory runs out.
            EXPECT_EQ(m.window.width, w.width);
        }
    }
}

TEST(Matrix, AllocationFailureLeavesNoBlock)
{
    for (const Family &f : families) {
        // Argument 0 makes the first request fail. The object is created inside the loop so that
        // each family meets the failure anew.
        FailingAlloc hooks(0);
        mt_matrix_t m = with_window(f, {1, 1, 8, 4});
        EXPECT_EQ(f.alloc(&m), ERR_NO_MEM) << f.name;
        EXPECT_EQ(m.matrix, nullptr);
        EXPECT_EQ(m.size, 0u);
        EXPECT_EQ(m.window.width, f.forgets_window_on_failure ? 0 : 8) << f.name;
        EXPECT_EQ(m.window.x, 1);
    }
}

TEST(Matrix, ResizeKeepRules)
{
    for (const Family &f : families) {
        // Without an argument nothing is made to fail; the object only counts the live blocks,
        // which shows whether a replaced block was given back.
        FailingAlloc hooks;
        mt_matrix_t m = with_window(f, {0, 0, 10, 10});
        ASSERT_EQ(f.alloc(&m), 0);
        // The address is kept because size alone cannot tell a block that stayed from a new one of
        // equal size.
        void *block = m.matrix;
        uint32_t size = m.size;

        // Same element count, another shape: only the window changes.
        Window same{4, 4, 20, 5};
        // The mask rounds its rows up to a multiple of 4, so 10 x 10 takes 12 x 10 = 120. A 20 x 5
        // window would need 100 and not match; 12 x 10 needs exactly 120.
        if (std::strcmp(f.name, "mask8") == 0)
            same = Window{4, 4, 12, 10};  // padded 12 x 10 = 120 = size
        else
            ASSERT_EQ(size, 100u);
        // Keep is 0 here, so it is the equal size and not the flag that saves the block.
        ASSERT_EQ(f.resize(&m, &same, 0), 0);
        EXPECT_EQ(m.matrix, block) << f.name;
        EXPECT_EQ(m.window.width, same.width);

        // Smaller with keep: the block stays.
        Window small{1, 2, 4, 5};
        ASSERT_EQ(f.resize(&m, &small, 1), 0);
        EXPECT_EQ(m.matrix, block) << f.name;
        // The size goes on describing the block (100, or 120 for the mask), not the 4 x 5 window
        // now laid over it.
        EXPECT_EQ(m.size, size);
        EXPECT_EQ(m.window.x, 1);
        EXPECT_EQ(m.window.height, 5);

        // Smaller without keep: replaced by an exact block.
        ASSERT_EQ(f.resize(&m, &small, 0), 0);
        EXPECT_EQ(m.size, 20u);  // 4 x 5 (a 4-wide mask needs no padding)
        // Two live blocks here would mean that the larger one was not freed when the exact one
        // replaced it.
        EXPECT_EQ(hooks.live(), 1);

        // Empty window: freed, the old window stays.
        Window empty{9, 9, 0, 3};
        // Unlike alloc, which refuses an empty window, resize takes it as a request to free, and
        // keep = 1 does not prevent that.
        ASSERT_EQ(f.resize(&m, &empty, 1), 0);
        EXPECT_EQ(m.matrix, nullptr);
        EXPECT_EQ(m.size, 0u);
        EXPECT_EQ(m.window.width, 4) << f.name;
        EXPECT_EQ(hooks.live(), 0);

        // A negative dimension is refused and changes nothing.
        ASSERT_EQ(f.resize(&m, &small, 1), 0);
        // The product of -4 and -5 is 20, the size of the current block, so a comparison of sizes
        // alone would accept this window.
        Window neg{0, 0, -4, -5};
        EXPECT_EQ(f.resize(&m, &neg, 1), ERR_PARAM_OUT_OF_RANGE);
        EXPECT_NE(m.matrix, nullptr);
        EXPECT_EQ(m.window.width, 4);
        f.free(&m);
        EXPECT_EQ(hooks.live(), 0);
    }
}

TEST(Matrix, ResizeGrowthFailureKeepsOldWindow)
{
    for (const Family &f : families) {
        mt_matrix_t m = with_window(f, {0, 0, 4, 4});
        ASSERT_EQ(f.alloc(&m), 0);
        // Installed after the first alloc, so that the request that fails is the one for the
        // larger block.
        FailingAlloc hooks(0);
        // 1600 elements against 16: keep = 1 cannot help when the block is too small.
        Window big{5, 5, 40, 40};
        EXPECT_EQ(f.resize(&m, &big, 1), ERR_NO_MEM) << f.name;
        // Growth does not fall back to the old block: its contents are gone after a failure, and a
        // caller has to look at the matrix pointer, since the window still reads 4 x 4.
        EXPECT_EQ(m.matrix, nullptr);
        EXPECT_EQ(m.size, 0u);
        EXPECT_EQ(m.window.width, 4);
        EXPECT_EQ(m.window.x, 0);
        EXPECT_EQ(hooks.frees(), 1);  // the old block went back
    }
}

TEST(Matrix, ResizeDataMatrixOfHundred)
{
    mt_matrix_t m;
    mt_init_map32(&m);
    m.window = {0, 0, 10, 10};
    ASSERT_EQ(mt_alloc_map32(&m), 0);
    Window w{0, 0, 5, 10};
    ASSERT_EQ(mt_resize_map32(&m, &w, 1), 0);
    EXPECT_EQ(m.size, 100u);
    // The window is already 5 x 10, yet the call still trims the block from 100 to 50 elements:
    // what counts is the size of the block, not whether the window changes.
    ASSERT_EQ(mt_resize_map32(&m, &w, 0), 0);
    EXPECT_EQ(m.size, 50u);
    mt_free_map32(&m);
}

TEST(Matrix, IntensityFrames)
{
    FailingAlloc hooks;
    mt_matrix_t m;
    mt_init_intens(&m);
    m.window = {0, 0, 6, 4};
    m.n_frames = 3;
    ASSERT_EQ(mt_alloc_intens(&m), 0);
    EXPECT_EQ(m.size, 72u);
    Window w{0, 0, 6, 4};
    // Two frames need 6 x 4 x 2 = 48 elements, which fit in the 72 held, so with keep only the
    // frame count changes.
    ASSERT_EQ(mt_resize_intens(&m, &w, 2, 1), 0);
    EXPECT_EQ(m.size, 72u);
    EXPECT_EQ(m.n_frames, 2);
    // 0 frames frees and keeps the old window and frame count.
    ASSERT_EQ(mt_resize_intens(&m, &w, 0, 1), 0);
    EXPECT_EQ(m.matrix, nullptr);
    EXPECT_EQ(m.n_frames, 2);
    EXPECT_EQ(m.window.width, 6);
    // Frame counts the 16-bit field cannot hold, or negative ones, are refused.
    EXPECT_EQ(mt_resize_intens(&m, &w, 40000, 1), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(mt_resize_intens(&m, &w, -1, 1), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(m.n_frames, 2);
    // The block is already gone here; the free still has to reset the frame count that the resize
    // to 0 frames left at 2.
    mt_free_intens(&m);
    EXPECT_EQ(m.n_frames, 0);
    EXPECT_EQ(hooks.live(), 0);
}

TEST(Matrix, SizesBeyondThirtyTwoBitsAreRefused)
{
    // 32767 x 32767 x 32767 elements cannot be counted in `size`: no allocation is tried.
    FailingAlloc hooks;
    mt_matrix_t m;
    mt_init_intens(&m);
    m.window = {0, 0, 32767, 32767};
    // One frame of 32767 x 32767 is 1,073,676,289 elements and still fits in 32 bits; the frame
    // count is what takes the product to about 3.5e13.
    m.n_frames = 32767;
    EXPECT_EQ(mt_alloc_intens(&m), ERR_NO_MEM);
    EXPECT_EQ(m.matrix, nullptr);
    Window w{0, 0, 32767, 32767};
    EXPECT_EQ(mt_resize_intens(&m, &w, 32767, 1), ERR_NO_MEM);
    EXPECT_EQ(m.size, 0u);
    // A failed allocation would return ERR_NO_MEM as well, so only the request count shows that
    // the size was refused beforehand.
    EXPECT_EQ(hooks.requests(), 0);
}

TEST(Matrix, MaskSizes)
{
    // Rows round up to a multiple of 4: 5 becomes 8 (8 x 3 = 24), 8 stays, 1 becomes 4, and 9
    // becomes 12 (12 x 2 = 24).
    struct Case { int16_t w, h; uint32_t size; };
    for (Case c : {Case{5, 3, 24}, Case{8, 3, 24}, Case{1, 1, 4}, Case{9, 2, 24}}) {
        mt_matrix_t m;
        mt_init_mask8(&m);
        m.window = {0, 0, c.w, c.h};
        ASSERT_EQ(mt_alloc_mask8(&m), 0);
        EXPECT_EQ(m.size, c.size) << c.w << "x" << c.h;
        mt_free_mask8(&m);
    }
}

TEST(Matrix, ZeroFilledAndAlign4)
{
    mt_matrix_t m;
    mt_init_f64(&m);
    m.window = {5, 1, 6, 3};
    ASSERT_EQ(mt_calloc_f64(&m), 0);
    EXPECT_EQ(m.size, 18u);
    for (int i = 0; i < 18; i++)
        EXPECT_EQ(static_cast<double *>(m.matrix)[i], 0.0);
    // Both edges move outwards to multiples of 4: x runs from 5 to 11 and becomes 4 to 12, y runs
    // from 1 to 4 and becomes 0 to 4. The result needs 8 x 4 = 32 elements, more than the 18 held.
    ASSERT_EQ(mt_align4_f64(&m), 0);
    EXPECT_EQ(m.window.x, 4);
    EXPECT_EQ(m.window.y, 0);
    EXPECT_EQ(m.window.width, 8);
    EXPECT_EQ(m.window.height, 4);
    EXPECT_EQ(m.size, 32u);
    mt_free_f64(&m);

    mt_init_map32(&m);
    m.window = {1, 1, 2, 2};
    ASSERT_EQ(mt_alloc_map32(&m), 0);
    ASSERT_EQ(mt_align4_map32(&m), 0);  // {0, 0, 4, 4}: 16 > 4, a new block
    EXPECT_EQ(m.size, 16u);
    mt_free_map32(&m);

    // Placed after the last free, so the blocks above come and go through the ordinary hooks and
    // the zeroed allocation is the first request to fail.
    FailingAlloc hooks(0);
    mt_init_f32(&m);
    m.window = {0, 0, 2, 2};
    EXPECT_EQ(mt_calloc_f32(&m), ERR_NO_MEM);
    EXPECT_EQ(m.matrix, nullptr);
}

TEST(Vector, ListFamilies)
{
    struct ListFamily {
        const char *name;
        // Bytes per element, used to fill the whole block: ten pixels take 120 bytes, ten bytes
        // only 10.
        uint32_t elem;
        void (*init)(mt_vector_t *);
        int (*alloc)(mt_vector_t *);
        int (*resize)(mt_vector_t *, uint32_t, uint8_t);
        void (*free)(mt_vector_t *);
    };
    const ListFamily lists[] = {
        {"pixels", 12, mt_init_pixels, mt_alloc_pixels, mt_resize_pixels, mt_free_pixels},
        {"pairs", 8, mt_init_pairs, mt_alloc_pairs, mt_resize_pairs, mt_free_pairs},
        {"bytes", 1, mt_init_bytes, mt_alloc_bytes, mt_resize_bytes, mt_free_bytes},
        {"shorts", 2, mt_init_shorts, mt_alloc_shorts, mt_resize_shorts, mt_free_shorts},
    };
    for (const ListFamily &l : lists) {
        FailingAlloc hooks;
        mt_vector_t v;
        l.init(&v);
        // The count is still 0 after init, and an empty list is refused, just as an empty window
        // is.
        EXPECT_EQ(l.alloc(&v), ERR_PARAM_OUT_OF_RANGE) << l.name;
        v.count = 10;
        ASSERT_EQ(l.alloc(&v), 0);
        EXPECT_EQ(v.capacity, 10u);
        std::memset(v.data, 0x5A, 10 * l.elem);  // the whole block is usable
        void *block = v.data;
        ASSERT_EQ(l.resize(&v, 4, 1), 0);
        EXPECT_EQ(v.capacity, 10u);
        EXPECT_EQ(v.count, 4u);
        EXPECT_EQ(v.data, block);
        // The request is compared with the capacity of 10, not with the current count of 4;
        // otherwise this would look like growth and replace the block.
        ASSERT_EQ(l.resize(&v, 10, 0), 0);  // equal to the capacity
        EXPECT_EQ(v.data, block);
        ASSERT_EQ(l.resize(&v, 4, 0), 0);   // smaller without keep
        EXPECT_EQ(v.capacity, 4u);
        // A resize to 0 frees even with keep, although alloc refuses a count of 0.
        ASSERT_EQ(l.resize(&v, 0, 1), 0);
        EXPECT_EQ(v.capacity, 0u);
        EXPECT_EQ(v.count, 0u);
        EXPECT_EQ(v.data, nullptr);
        EXPECT_EQ(hooks.live(), 0);
        // Allocates once more from the empty list, so the first free below has a real block to
        // return and the second finds none.
        ASSERT_EQ(l.resize(&v, 3, 1), 0);
        l.free(&v);
        l.free(&v);
        EXPECT_EQ(v.data, nullptr);
        EXPECT_EQ(v.count, 0u);
        EXPECT_EQ(hooks.live(), 0);
    }
}

TEST(Vector, AllocationFailures)
{
    mt_vector_t v;
    mt_init_pairs(&v);
    v.count = 5;
    {
        // The braces limit the failing hooks to this step; the resize after them has to succeed.
        FailingAlloc hooks(0);
        EXPECT_EQ(mt_alloc_pairs(&v), ERR_NO_MEM);
        EXPECT_EQ(v.capacity, 0u);
        EXPECT_EQ(v.data, nullptr);
    }
    ASSERT_EQ(mt_resize_pairs(&v, 5, 0), 0);
    {
        FailingAlloc hooks(0);
        EXPECT_EQ(mt_resize_pairs(&v, 50, 1), ERR_NO_MEM);
        EXPECT_EQ(v.capacity, 0u);
        // Count and capacity disagree after a failed growth, so code must check data or capacity
        // before it walks count elements.
        EXPECT_EQ(v.count, 5u);  // the count stays
        EXPECT_EQ(v.data, nullptr);
        EXPECT_EQ(hooks.frees(), 1);
    }
    // The largest count: the byte size is computed in 64 bits, never wrapped to a small block.
    {
        FailingAlloc hooks;
        size_t asked = 0;
        // Static because a lambda can convert to the plain function pointer of the hook only if it
        // captures nothing.
        static size_t s_asked;
        auto *saved = u_malloc_hook;
        u_malloc_hook = [](size_t n) -> void * { s_asked = n; return nullptr; };
        EXPECT_EQ(mt_resize_pixels(&v, UINT32_MAX, 0), ERR_NO_MEM);
        asked = s_asked;
        u_malloc_hook = saved;
        // 4,294,967,295 x 12 is 51,539,607,540 bytes; cut to 32 bits it would be 4,294,967,284,
        // far too little for the count.
        EXPECT_EQ(asked, size_t{UINT32_MAX} * 12);
    }
    mt_free_pairs(&v);
}

TEST(Vector, GenericElementSize)
{
    mt_vector_t v;
    mt_init_vector(&v);
    v.count = 3;
    // The generic calls take the element size each time, so the same value (4) has to be passed to
    // the alloc and to each resize.
    ASSERT_EQ(mt_alloc_vector(&v, 4), 0);
    ASSERT_EQ(mt_resize_vector(&v, 2, 1, 4), 0);
    EXPECT_EQ(v.capacity, 3u);
    mt_free_vector(&v);
}

TEST(PtrList, OwnsItsBlocks)
{
    FailingAlloc hooks;
    mt_ptr_list_t l;
    mt_init_ptrs(&l);
    EXPECT_EQ(mt_alloc_ptrs(&l), ERR_PARAM_OUT_OF_RANGE);
    l.count = 3;
    ASSERT_EQ(mt_alloc_ptrs(&l), 0);
    // New slots start out null, which lets the free tell unfilled slots from owned blocks.
    EXPECT_EQ(l.ptrs[2], nullptr);
    // The blocks come from the hook so that they are counted in live(). Slot 1 stays null on
    // purpose: the free has to pass over the gap and still reach slot 2.
    l.ptrs[0] = u_malloc_hook(10);
    l.ptrs[2] = u_malloc_hook(20);
    mt_free_ptrs(&l);
    EXPECT_EQ(l.count, 0);
    EXPECT_EQ(l.ptrs, nullptr);
    EXPECT_EQ(hooks.live(), 0);
    mt_free_ptrs(&l);
}

TEST(PtrList, AllocationFailure)
{
    FailingAlloc hooks(0);
    mt_ptr_list_t l;
    mt_init_ptrs(&l);
    l.count = 4;
    EXPECT_EQ(mt_alloc_ptrs(&l), ERR_NO_MEM);
    // The count drops to 0 along with the failure, so a loop over the list does not touch the
    // missing pointer array.
    EXPECT_EQ(l.count, 0);
}

TEST(Table2d, AllocateResizeFree)
{
    FailingAlloc hooks;
    mt_table2d_t t;
    mt_init_table2d(&t);
    EXPECT_EQ(mt_alloc_table2d(&t), ERR_PARAM_OUT_OF_RANGE);
    t.n_cols = 4;
    t.n_rows = 3;
    ASSERT_EQ(mt_alloc_table2d(&t), 0);
    EXPECT_EQ(t.size, 12u);
    int32_t *block = t.data;
    // 2 x 5 = 10 cells fit in the 12 held, so the block stays although the row count grows.
    ASSERT_EQ(mt_resize_table2d(&t, 2, 5, 1), 0);
    EXPECT_EQ(t.data, block);
    EXPECT_EQ(t.n_cols, 2);
    EXPECT_EQ(t.n_rows, 5);
    // 40000 x 1 would be a modest table; it is the single dimension that is out of range.
    EXPECT_EQ(mt_resize_table2d(&t, 40000, 1, 1), ERR_PARAM_OUT_OF_RANGE);
    ASSERT_EQ(mt_resize_table2d(&t, 0, 5, 1), 0);
    EXPECT_EQ(t.size, 0u);
    // One zero dimension clears both, whereas a matrix resized to an empty window keeps its old
    // one. The dimensions therefore have to be set again before the next alloc.
    EXPECT_EQ(t.n_rows, 0);
    EXPECT_EQ(t.data, nullptr);
    t.n_cols = 2;
    t.n_rows = 2;
    ASSERT_EQ(mt_alloc_table2d(&t), 0);
    mt_free_table2d(&t);
    EXPECT_EQ(hooks.live(), 0);
}

TEST(Table2d, AllocationFailures)
{
    mt_table2d_t t;
    mt_init_table2d(&t);
    t.n_cols = 4;
    t.n_rows = 3;
    {
        FailingAlloc hooks(0);
        EXPECT_EQ(mt_alloc_table2d(&t), ERR_NO_MEM);
        EXPECT_EQ(t.size, 0u);
        EXPECT_EQ(t.n_cols, 0);
        EXPECT_EQ(t.n_rows, 0);
    }
    ASSERT_EQ(mt_resize_table2d(&t, 2, 2, 0), 0);
    {
        FailingAlloc hooks(0);
        EXPECT_EQ(mt_resize_table2d(&t, 20, 20, 0), ERR_NO_MEM);
        EXPECT_EQ(t.size, 0u);
        // A failed growth also clears the dimensions here, unlike the matrix families, which keep
        // the old window.
        EXPECT_EQ(t.n_cols, 0);
        EXPECT_EQ(t.data, nullptr);
    }
}

TEST(TypedImage, NoDataValuesAndSizes)
{
    // Pairs each type number with its element size in bytes; 9 is the highest valid number, and 10
    // is refused below.
    struct Case { uint32_t type; uint64_t size; };
    const Case cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 2}, {4, 4}, {5, 4}, {6, 4}, {7, 4}, {8, 4}, {9, 8}};
    for (const Case &c : cases) {
        mt_image_t *img = mt_create_image_zeroed(3, c.type);
        ASSERT_NE(img, nullptr) << c.type;
        EXPECT_EQ(img->elem_size, c.size);
        EXPECT_EQ(img->count, 3u);
        EXPECT_EQ(img->alloc_count, 3u);
        EXPECT_EQ(img->flags, 0);
        // Comparing bytes rather than elements lets one loop serve all the types.
        for (uint64_t i = 0; i < 3 * c.size; i++)
            EXPECT_EQ(static_cast<uint8_t *>(img->data)[i], 0);
        mt_destroy_image(img);
    }
    mt_image_t *img = mt_create_image(3, MT_TYPE_F64);
    // The two floating types differ: double marks missing data with infinity, float with its
    // largest finite value.
    EXPECT_EQ(*static_cast<double *>(img->nodata), std::numeric_limits<double>::infinity());
    mt_destroy_image(img);
    img = mt_create_image(1, MT_TYPE_F32);
    EXPECT_EQ(*static_cast<float *>(img->nodata), std::numeric_limits<float>::max());
    mt_destroy_image(img);
    img = mt_create_image(1, MT_TYPE_I16);
    EXPECT_EQ(*static_cast<int16_t *>(img->nodata), 32767);
    mt_destroy_image(img);
    img = mt_create_image(1, MT_TYPE_U32B);
    EXPECT_EQ(*static_cast<uint32_t *>(img->nodata), 0xFFFFFFFFu);
    mt_destroy_image(img);

    EXPECT_EQ(mt_create_image(3, 10), nullptr);
    EXPECT_EQ(mt_create_image(0, 1), nullptr);
    EXPECT_EQ(mt_create_image(UINT64_MAX, 9), nullptr);  // bytes beyond the address range
    // Destroying null has to be harmless, because a failed create returns null.
    mt_destroy_image(nullptr);
    mt_destroy_image2d(nullptr);
}

TEST(TypedImage, TwoDimensionalRows)
{
    mt_image2d_t *img = mt_create_image2d_zeroed(5, 3, MT_TYPE_U16);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->count, 15u);
    EXPECT_EQ(img->window.width, 5);
    EXPECT_EQ(img->window.height, 3);
    // Rows follow each other without padding, unlike the mask: 5 elements of 2 bytes put them at
    // 0, 10 and 20.
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(img->rows[i], static_cast<uint8_t *>(img->data) + i * 5 * 2);
    EXPECT_EQ(*static_cast<uint16_t *>(img->nodata), 65535);
    mt_destroy_image2d(img);
    EXPECT_EQ(mt_create_image2d(0, 3, 1), nullptr);
    // Both negative, with the product 15, so again each dimension has to be checked by itself.
    EXPECT_EQ(mt_create_image2d(-5, -3, 1), nullptr);
    EXPECT_EQ(mt_create_image2d(40000, 1, 1), nullptr);
    EXPECT_EQ(mt_create_image2d(2, 2, 12), nullptr);
}

TEST(TypedImage, EveryAllocationFailureGivesNullAndLeaksNothing)
{
    // Each round fails a later request, so the blocks obtained before it must be given back. The
    // bound matches the number of allocations in the create call: one more needs a higher bound to
    // be covered, one fewer makes the last round succeed and the test fail.
    for (long fail = 0; fail < 4; fail++) {
        FailingAlloc hooks(fail);
        mt_image2d_t *img = mt_create_image2d(4, 4, MT_TYPE_I32);
        EXPECT_EQ(img, nullptr) << fail;
        EXPECT_EQ(hooks.live(), 0) << fail;
    }
    for (long fail = 0; fail < 3; fail++) {
        FailingAlloc hooks(fail);
        EXPECT_EQ(mt_create_image(4, MT_TYPE_I32), nullptr) << fail;
        EXPECT_EQ(hooks.live(), 0) << fail;
    }
}

TEST(RowBlock, LayoutOfTableAndRows)
{
    // One block holds the row pointers and then the rows: 3 pointers of 8 bytes take 24, and each
    // row takes 4 x 2 = 8, which gives 48 in all.
    void **b = mt_alloc_2d(3, 4, 2);
    ASSERT_NE(b, nullptr);
    auto *base = reinterpret_cast<uint8_t *>(b);
    EXPECT_EQ(b[0], base + 24);
    EXPECT_EQ(b[1], base + 32);
    EXPECT_EQ(b[2], base + 40);
    std::memset(b[2], 0x11, 8);  // the last row lies inside the 48-byte block
    // A single free returns the pointers and the rows together.
    u_free_hook(b);

    b = mt_alloc_rows(2, 3, 8);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b[1], reinterpret_cast<uint8_t *>(b) + 16 + 24);
    u_free_hook(b);
}

TEST(RowBlock, RefusedRequests)
{
    FailingAlloc hooks;
    EXPECT_EQ(mt_alloc_2d(0, 4, 2), nullptr);
    EXPECT_EQ(mt_alloc_2d(-3, 4, 2), nullptr);
    EXPECT_EQ(mt_alloc_2d(3, -4, 2), nullptr);
    EXPECT_EQ(mt_alloc_2d(3, 4, -2), nullptr);
    EXPECT_EQ(mt_alloc_rows(0, 4, 2), nullptr);
    EXPECT_EQ(mt_alloc_rows(3, 0, 2), nullptr);
    EXPECT_EQ(mt_alloc_rows(3, 4, 0), nullptr);
    // A product that wrapped in 32 bits would give a small block and row
    // pointers far outside it; the 64-bit size is asked for, or refused.
    static size_t s_asked;
    auto *saved = u_malloc_hook;
    u_malloc_hook = [](size_t n) -> void * { s_asked = n; return nullptr; };
    s_asked = 0;
    EXPECT_EQ(mt_alloc_2d(65536, 65536, 2), nullptr);
    // That is 8,589,934,592 bytes of data plus 524,288 of pointers. In 32 bits the data part would
    // wrap to exactly 0 and leave room for the pointers alone.
    EXPECT_EQ(s_asked, size_t{65536} * 65536 * 2 + 65536 * 8);
    // Cleared again so that the size recorded by the previous call is not taken for a request by
    // this one.
    s_asked = 0;
    EXPECT_EQ(mt_alloc_rows(UINT32_MAX, UINT32_MAX, UINT32_MAX), nullptr);
    EXPECT_EQ(s_asked, 0u);  // beyond 64 bits: refused without asking
    u_malloc_hook = saved;
    EXPECT_EQ(hooks.requests(), 0);  // the empty and negative requests asked for nothing
}

TEST(RowBlock, AllocationFailure)
{
    // Two calls have to fail in a row, so the failure must last beyond the first request.
    FailingAlloc failing(0, true);
    EXPECT_EQ(mt_alloc_2d(3, 4, 2), nullptr);
    EXPECT_EQ(mt_alloc_rows(3, 4, 2), nullptr);
}

TEST(Matrix, MultipleOfFour)
{
    // The negative values matter because the remainder of -3 by 4 is negative in C++, and
    // INT32_MIN has no positive counterpart to work with.
    struct Case { int32_t v; bool yes; };
    for (Case c : {Case{-8, true}, Case{6, false}, Case{0, true}, Case{-3, false}, Case{INT32_MIN, true},
                   Case{INT32_MAX, false}})
        EXPECT_EQ(mt_is_mult4(c.v), c.yes) << c.v;
}
