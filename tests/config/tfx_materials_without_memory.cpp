// The description of a material line, first asked for where memory has run out (this program's
// operator new refuses the test's thread its next request, tests/support/fakes/refused_memory.cpp):
// it is written into room of its own and takes no memory. Before, it was built on the heap once and
// kept: the first call short of memory threw, and a copy that could not be had stayed missing for the
// whole session, every later reading of a materials file refused for want of memory.
#include <gtest/gtest.h>

#include <string>

#include "config/tfx_material.h"
#include "support/fakes/refused_memory.h"

TEST(TfxMaterialsWithoutMemory, TheLineDescriptionIsThereAtTheFirstCallShortOfMemoryAndAfter)
{
    const char *text = nullptr;
    bool threw = false;
    const long requests =
        refused_memory::requests_with_the_first_refused([&] { text = tfx_materials_format_text(); }, &threw);
    EXPECT_FALSE(threw);
    EXPECT_EQ(requests, 0);
    ASSERT_NE(text, nullptr);
    const char *later = tfx_materials_format_text();
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(std::string(later).rfind("##\n## Name      = Material name in quotes (up to 20 chars)\n", 0), 0u);
    EXPECT_STREQ(text, later);
}
