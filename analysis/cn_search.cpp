// Region search of connect: seed scan, scan-line fill with unwrapping or copying, erasing, results.
#include "analysis/cn_search.h"

#include <atomic>
#include <cstring>

#include "core/err.h"
#include "core/hooks.h"
#include "core/matrix.h"
#include "platform/memory.h"

int cn_work_alloc(cn_work_t *w)
{
    w->regions = static_cast<cn_region_t *>(u_malloc_hook(sizeof(cn_region_t) * CN_MAX_REGIONS));
    w->stack = static_cast<cn_stack_entry_t *>(u_malloc_hook(sizeof(cn_stack_entry_t) * CN_STACK_SIZE));
    // Both blocks are requested before this test, so cn_work_free sees two definite pointers and
    // releases whichever one was obtained.
    if (!w->regions || !w->stack) {
        cn_work_free(w);
        return ERR_NO_MEM;
    }
    return 0;
}

void cn_work_free(cn_work_t *w)
{
    if (w->regions)
        u_free_hook(w->regions);
    if (w->stack)
        u_free_hook(w->stack);
    // Clearing the pointers makes a second call do nothing, and lets grow_kept recognise missing
    // work storage by a null region list.
    w->regions = nullptr;
    w->stack = nullptr;
}

namespace {

// The label map and work storage kept between searches for the whole process, taken by one search at
// a time. Plain storage that is never let go: a thread-local object with a destructor has it
// registered at the thread's first use, which takes memory, and the C library ends the process when
// that fails (connect's first search while memory has run out).
struct Kept {
    int32_t *lab;
    // Stays 0 while there is no label map, and otherwise gives the size of the block, which may
    // exceed what the current window needs.
    int64_t lab_cap;   // elements
    cn_work_t work;
};

// Static storage starts zeroed, so the first search finds null pointers and a capacity of 0. It
// may be touched only while g_kept_taken is held.
Kept g_kept;
std::atomic_flag g_kept_taken = ATOMIC_FLAG_INIT;

// The kept label map grown to n elements and the kept work storage made: 0 or ERR_NO_MEM.
int grow_kept(int64_t n)
{
    Kept &k = g_kept;
    if (n > k.lab_cap) {
        // The old block is freed before the new one is requested, which keeps the peak memory
        // down. Its labels need no copying, since cn_init_maps rewrites them for each search.
        if (k.lab)
            u_free_hook(k.lab);
        // Pointer and capacity are reset together, so after a failed allocation the next search
        // sees an empty store and tries again instead of using a freed block.
        k.lab_cap = 0;
        k.lab = static_cast<int32_t *>(u_malloc_hook(static_cast<size_t>(n) * sizeof(int32_t)));
        if (!k.lab)
            return ERR_NO_MEM;
        pl_advise_huge_pages(k.lab, static_cast<size_t>(n) * sizeof(int32_t));
        k.lab_cap = n;
    }
    if (!k.work.regions && cn_work_alloc(&k.work) != 0)
        return ERR_NO_MEM;
    return 0;
}

}  // namespace

int cn_scratch_take(cn_scratch_t *s, mt_matrix_t *lab, cn_work_t *w)
{
    *s = cn_scratch_t{};
    const Window &win = lab->window;
    // Cleared before the checks, so that no failure leaves lab pointing at storage.
    lab->matrix = nullptr;
    lab->size = 0;
    if (win.width < 0 || win.height < 0)
        return ERR_PARAM_OUT_OF_RANGE;
    const int64_t n = static_cast<int64_t>(win.width) * win.height;
    if (n == 0)
        return ERR_PARAM_OUT_OF_RANGE;
    // The flag is tried once and never waited for: a search that finds it taken goes on with
    // blocks of its own. Acquire here pairs with the release in cn_scratch_give, so the new holder
    // sees the pointers the last one stored.
    if (!g_kept_taken.test_and_set(std::memory_order_acquire)) {
        if (grow_kept(n) != 0) {
            g_kept_taken.clear(std::memory_order_release);
            return ERR_NO_MEM;
        }
        s->kept = true;
        lab->matrix = g_kept.lab;
        *w = g_kept.work;
    } else {
        // Another search holds the kept storage: this one has its own.
        s->lab = static_cast<int32_t *>(u_malloc_hook(static_cast<size_t>(n) * sizeof(int32_t)));
        // cn_scratch_give can tidy up after either failure because the record was cleared on entry
        // and whatever is missing is null.
        if (!s->lab || cn_work_alloc(&s->work) != 0) {
            cn_scratch_give(s);
            return ERR_NO_MEM;
        }
        lab->matrix = s->lab;
        *w = s->work;
    }
    lab->size = static_cast<uint32_t>(n);
    return 0;
}

void cn_scratch_give(cn_scratch_t *s)
{
    // Kept storage is not freed, only released for the next search, so pointers obtained from the
    // take must not be used after this. Clearing kept first stops a second give from releasing a
    // flag that another search now holds.
    if (s->kept) {
        s->kept = false;
        g_kept_taken.clear(std::memory_order_release);
        return;
    }
    if (s->lab)
        u_free_hook(s->lab);
    s->lab = nullptr;
    cn_work_free(&s->work);
}

void cn_grid_set(cn_grid_t *g, mt_matrix_t *in, mt_matrix_t *out, mt_matrix_t *lab)
{
    g->width = out->window.width;
    g->height = out->window.height;
    // The input may be larger than the output window, so its pointer is moved to the window's
    // first pixel and its rows step by the input's own width. Output and labels step by the window
    // width.
    g->in = wn_pixel_ptr_map32(in, wn_point_t{out->window.x, out->window.y});
    g->in_stride = in->window.width;
    g->out = static_cast<int32_t *>(out->matrix);
    g->lab = static_cast<int32_t *>(lab->matrix);
}

// The labels written here steer the whole search: seeds and fills look for CN_LABEL_UNSEEN and
// never test the input value again.
void cn_init_maps(const cn_grid_t *g)
{
    const int64_t w = g->width;
    for (int32_t y = 0; y < g->height; ++y) {
        const int32_t *in = g->in + y * g->in_stride;
        int32_t *o = g->out + y * w;
        int32_t *l = g->lab + y * w;
        for (int64_t x = 0; x < w; ++x) {
            bool invalid = in[x] >= CN_INVALID;
            o[x] = invalid ? CN_INVALID : CN_UNCONNECTED;
            l[x] = invalid ? CN_LABEL_NONE : CN_LABEL_UNSEEN;
        }
    }
}

bool cn_next_seed(const cn_grid_t *g, int32_t *row, int32_t *col)
{
    // The label map is one contiguous block, so the raster scan is one run.
    const int64_t total = static_cast<int64_t>(g->width) * g->height;
    // The scan resumes at the last seed rather than at the top, because a pixel once labelled or
    // erased never becomes unseen again. The caller must label the seed before asking again, or it
    // gets the same one. With width 10, index 37 is row 3, column 7.
    for (int64_t i = static_cast<int64_t>(*row) * g->width + *col; i < total; ++i) {
        if (g->lab[i] == CN_LABEL_UNSEEN) {
            *row = static_cast<int32_t>(i / g->width);
            *col = static_cast<int32_t>(i % g->width);
            return true;
        }
    }
    return false;
}

namespace {

// The scan-line fill shared by connect (Unwrap) and the region labelling (copy).
template <bool Unwrap>
int fill_impl(const cn_grid_t *g, int32_t row, int32_t col, cn_region_t *r, int32_t P,
              cn_stack_entry_t *stack)
{
    const int32_t w = g->width;
    const int32_t h = g->height;
    const int32_t label = static_cast<int32_t>(r->region);
    int32_t sp = 0;
    stack[sp++] = cn_stack_entry_t{static_cast<int16_t>(row), static_cast<int16_t>(col)};
    // Starts at 1 because the caller has already labelled the seed and set its output value.
    int64_t n = 1;
    int32_t xmin = col, xmax = col, ymin = row, ymax = row;
    int status = 0;

    // ref is the neighbour's connected output, not its raw input, so whole periods carry on from
    // pixel to pixel. With P = 16, ref = 14 and input 1, the result is 17, the value within half a
    // period of 14.
    auto connect = [&](const int32_t *in, int32_t *o, int32_t x, int32_t ref) {
        if constexpr (Unwrap)
            o[x] = cn_unwrap(in[x], ref, P);
        else
            o[x] = in[x];
    };

    while (sp > 0 && status == 0) {
        // A popped pixel is already labelled and connected. Its row is now extended both ways
        // until an edge or a pixel that is not unseen, which may go beyond the run it was pushed
        // from.
        const cn_stack_entry_t e = stack[--sp];
        const int32_t y = e.y;
        const int32_t x = e.x;
        const int32_t *in = g->in + y * g->in_stride;
        int32_t *o = g->out + static_cast<int64_t>(y) * w;
        int32_t *l = g->lab + static_cast<int64_t>(y) * w;

        int32_t left = x;
        while (left > 0 && l[left - 1] == CN_LABEL_UNSEEN) {
            connect(in, o, left - 1, o[left]);
            l[left - 1] = label;
            --left;
            ++n;
        }
        int32_t right = x;
        while (right < w - 1 && l[right + 1] == CN_LABEL_UNSEEN) {
            connect(in, o, right + 1, o[right]);
            l[right + 1] = label;
            ++right;
            ++n;
        }
        if (left < xmin)
            xmin = left;
        if (right > xmax)
            xmax = right;
        if (y < ymin)
            ymin = y;
        if (y > ymax)
            ymax = y;

        // Row below first, then row above; each new run is entered at its first pixel.
        for (int side = 0; side < 2 && status == 0; ++side) {
            // Columns left to right of the current run are searched in the two adjacent rows, so
            // regions join through shared sides and not through corners.
            const int32_t ny = side == 0 ? y + 1 : y - 1;
            if (ny < 0 || ny >= h)
                continue;
            const int32_t *nin = g->in + ny * g->in_stride;
            int32_t *no = g->out + static_cast<int64_t>(ny) * w;
            int32_t *nl = g->lab + static_cast<int64_t>(ny) * w;
            for (int32_t c = left; c <= right; ++c) {
                if (nl[c] != CN_LABEL_UNSEEN)
                    continue;
                // The first pixel of a run is connected to the pixel of the current row in the
                // same column, and labelled at once so that it cannot be pushed twice.
                connect(nin, no, c, o[c]);
                nl[c] = label;
                ++n;
                if (sp >= CN_STACK_SIZE) {
                    status = ERR_REGION_STACK_OVERFLOW;
                    break;
                }
                stack[sp++] = cn_stack_entry_t{static_cast<int16_t>(ny), static_cast<int16_t>(c)};
                // The rest of the run is skipped, as it is filled when its entry is popped. Below
                // a run over columns 2 to 10, unseen pixels at 3 to 6 and at 9 push two entries, 3
                // and 9.
                while (c + 1 <= right && nl[c + 1] == CN_LABEL_UNSEEN)
                    ++c;
            }
        }
    }
    r->npoints = static_cast<int32_t>(n);
    r->xmin = static_cast<int16_t>(xmin);
    r->xmax = static_cast<int16_t>(xmax);
    r->ymin = static_cast<int16_t>(ymin);
    r->ymax = static_cast<int16_t>(ymax);
    return status;
}

// Pixels filled between two questions to the user's stop: a map of a large camera is millions of them,
// most often in a few regions, on a noisy one in hundreds of thousands.
constexpr int64_t ASK_EVERY_PIXELS = int64_t(1) << 20;

template <bool Unwrap>
int search_impl(const cn_grid_t *g, int32_t P, cn_work_t *w, int32_t *count_out, int32_t min_area,
                int32_t max_area, uint32_t label_base)
{
    // Resets all labels, so nothing left in reused storage from an earlier search can affect this
    // one.
    cn_init_maps(g);
    const int64_t total = static_cast<int64_t>(g->width) * g->height;
    // Index of the last region stored, -1 for none; the number reported is one more.
    int32_t count = -1;
    int32_t row = 0, col = 0;
    int status = 0;
    int64_t unasked = 0;
    while (cn_next_seed(g, &row, &col)) {
        // Asked before a new region is begun, so a stop leaves complete regions only, and one
        // large region is always filled to its end.
        if (unasked >= ASK_EVERY_PIXELS) {
            unasked = 0;
            if (u_abort_requested() != 0) {
                status = ERR_WEXHAVEN_ABORTED;
                break;
            }
        }
        ++count;
        cn_region_t *r = &w->regions[count];
        std::memset(r, 0, sizeof *r);
        // An erased region gives its number and its record back to the next one. No labels clash,
        // since its pixels have been set to CN_LABEL_NONE.
        r->region = label_base + static_cast<uint32_t>(count);
        // The fill expects its seed connected and labelled. The seed takes its input value
        // unchanged, which fixes the level the rest of the region is unwrapped to.
        const int64_t at = static_cast<int64_t>(row) * g->width + col;
        g->out[at] = g->in[row * g->in_stride + col];
        g->lab[at] = static_cast<int32_t>(r->region);
        status = fill_impl<Unwrap>(g, row, col, r, P, w->stack);
        if (status != 0)
            break;
        // Added before the size test because erasing sets npoints to 0, and the time spent on
        // rejected regions has to count as well.
        unasked += r->npoints;
        if (r->npoints < min_area || r->npoints > max_area) {
            cn_erase_region(g, r);
            --count;
            continue;
        }
        // The record just filled is the last one in the list, so the search ends here rather than
        // let the next region write past it.
        if (count >= CN_MAX_REGIONS - 1) {
            status = ERR_TOO_MANY_REGIONS;
            break;
        }
        // One region covers the whole map, so there is no seed left to scan for.
        if (r->npoints == total)
            break;
    }
    *count_out = count + 1;
    return status;
}

}  // namespace

// P must be a power of two, because cn_unwrap removes whole periods with the mask P - 1.
int cn_fill_region(const cn_grid_t *g, int32_t row, int32_t col, cn_region_t *r, int32_t P,
                   cn_stack_entry_t *stack)
{
    return fill_impl<true>(g, row, col, r, P, stack);
}

int cn_fill_tagged_region(const cn_grid_t *g, int32_t row, int32_t col, cn_region_t *r,
                          cn_stack_entry_t *stack)
{
    // The period is passed as 0 because the copying variant never uses it.
    return fill_impl<false>(g, row, col, r, 0, stack);
}

int cn_find_regions(const cn_grid_t *g, int32_t P, cn_work_t *w, int32_t *count, int32_t min_area,
                    int32_t max_area)
{
    // With base 0 a region's label equals its index in the list.
    return search_impl<true>(g, P, w, count, min_area, max_area, 0);
}

int cn_search_tagged_regions(const cn_grid_t *g, cn_work_t *w, int32_t *count, int32_t min_area,
                             int32_t max_area, uint16_t label_base)
{
    return search_impl<false>(g, 0, w, count, min_area, max_area, label_base);
}

void cn_erase_region(const cn_grid_t *g, cn_region_t *r)
{
    const int32_t label = static_cast<int32_t>(r->region);
    // The box limits the scan, and the label test spares other regions that reach into the same
    // box. Box and label must therefore still be those the fill left.
    for (int32_t y = r->ymin; y <= r->ymax; ++y) {
        int32_t *o = g->out + static_cast<int64_t>(y) * g->width;
        int32_t *l = g->lab + static_cast<int64_t>(y) * g->width;
        for (int32_t x = r->xmin; x <= r->xmax; ++x) {
            if (l[x] == label) {
                o[x] = CN_INVALID;
                l[x] = CN_LABEL_NONE;
            }
        }
    }
    r->npoints = 0;
}

void cn_drop_unconnected(const cn_grid_t *g)
{
    const int64_t total = static_cast<int64_t>(g->width) * g->height;
    for (int64_t i = 0; i < total; ++i) {
        if (g->lab[i] == CN_LABEL_UNSEEN) {
            g->out[i] = CN_INVALID;
            g->lab[i] = CN_LABEL_NONE;
        }
    }
}

int cn_copy_results(const Window *win, const cn_region_t *regions, int32_t n, cn_result_t *result)
{
    // With no result wanted or no regions, the caller's record is left as it was.
    if (!result || n <= 0)
        return 0;
    auto *list = static_cast<cn_region_t *>(u_malloc_hook(sizeof(cn_region_t) * static_cast<size_t>(n)));
    if (!list) {
        result->n_regions = 0;
        result->regions = nullptr;
        return ERR_NO_MEM;
    }
    for (int32_t i = 0; i < n; ++i) {
        list[i] = regions[i];
        // The fill counts from the window's corner: column 3 in a window starting at x = 100
        // becomes 103. Only the copy is shifted, so the search's own records still fit the grid.
        list[i].xmin = static_cast<int16_t>(list[i].xmin + win->x);
        list[i].xmax = static_cast<int16_t>(list[i].xmax + win->x);
        list[i].ymin = static_cast<int16_t>(list[i].ymin + win->y);
        list[i].ymax = static_cast<int16_t>(list[i].ymax + win->y);
    }
    result->regions = list;
    result->n_regions = static_cast<uint32_t>(n);
    return 0;
}

void cn_export_labels(const cn_grid_t *g, mt_matrix_t *labels16, const Window *win)
{
    // Rows are addressed through win because the 16-bit map may have a window of its own, while
    // the labels start at row 0 of the grid. Unseen and removed pixels are both negative and get
    // the same marker.
    for (int32_t y = 0; y < g->height; ++y) {
        uint16_t *d = wn_pixel_ptr_map16(labels16, wn_point_t{win->x, static_cast<int16_t>(win->y + y)});
        const int32_t *l = g->lab + static_cast<int64_t>(y) * g->width;
        for (int32_t x = 0; x < g->width; ++x)
            d[x] = l[x] < 0 ? static_cast<uint16_t>(0x8000) : static_cast<uint16_t>(l[x] & 0xFFFF);
    }
}
