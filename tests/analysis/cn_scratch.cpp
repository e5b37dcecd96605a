// The label map that connect keeps from one search to the next, grown when a larger window comes: a
// growth that memory refuses leaves it with nothing, never with a size and no storage.
#include <gtest/gtest.h>

#include <cstdint>

#include "analysis/cn_search.h"
#include "core/err.h"
#include "core/matrix.h"
#include "support/failing_alloc.h"

namespace {

// Takes the search storage for a window of w x h, fills its label map whole and gives it back.
int32_t search_of(int16_t w, int16_t h)
{
    mt_matrix_t lab{};
    lab.window = Window{0, 0, w, h};
    cn_scratch_t scratch;
    cn_work_t work;
    const int32_t status = cn_scratch_take(&scratch, &lab, &work);
    if (status != 0)
        return status;
    auto *labels = static_cast<int32_t *>(lab.matrix);
    EXPECT_NE(labels, nullptr);
    EXPECT_EQ(lab.size, uint32_t(w) * uint32_t(h));
    for (int64_t i = 0; labels != nullptr && i < int64_t(w) * h; ++i)
        labels[i] = int32_t(i);
    cn_scratch_give(&scratch);
    return 0;
}

}  // namespace

// A search of a small window, then a far larger one whose label map memory refuses, then a smaller one
// again: the refused one fails naming memory, and the last has storage for its whole window. Before,
// a growth that let the old map go and could not have the new one kept the old size: the next search
// within it wrote through a map that was no longer there.
TEST(ConnectScratch, AGrowthRefusedLeavesNoSizeWithoutStorage)
{
    ASSERT_EQ(search_of(64, 64), 0);
    {
        testalloc::FailingAlloc refusing(0);
        EXPECT_EQ(search_of(4000, 4000), ERR_NO_MEM);
    }
    EXPECT_EQ(search_of(32, 32), 0);
    EXPECT_EQ(search_of(64, 64), 0);
}
