// The words of a text when memory runs out at one request of their reading (this program's operator
// new refuses the chosen one, tests/support/fakes/refused_memory.cpp): the reading throws, or gives
// every word; never fewer words, as a string stream's word read that runs out of memory gives them
// (it ends as at the text's end), so that a motion configuration line or a controller's reply whose
// long word could not be had would be taken as a shorter one.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "core/util_string.h"
#include "support/fakes/refused_memory.h"

TEST(WordsWithoutMemory, EachRequestRefusedInTurnThrowsOrGivesEveryWord)
{
    // Words longer than a string holds in place, so that each takes memory of its own.
    const std::string text = " ENC_TABLE\t/a/folder/of/the/instrument/encoders.tbl  PARALLEL_POSITION_FILTERED 17\n";
    const std::vector<std::string> all = {"ENC_TABLE", "/a/folder/of/the/instrument/encoders.tbl",
                                          "PARALLEL_POSITION_FILTERED", "17"};
    EXPECT_EQ(u_str_words(text), all);
    int refusals = 0;
    for (long at = 0;; ++at) {
        SCOPED_TRACE("request " + std::to_string(at) + " refused");
        std::vector<std::string> words;
        bool thrown = false;
        refused_memory::refuse_on_this_thread_once(at);
        try {
            words = u_str_words(text);
        } catch (const std::bad_alloc &) {
            thrown = true;
        }
        const long asked = refused_memory::requests_on_this_thread();
        refused_memory::stop_on_this_thread();
        if (asked <= at)
            break;   // the refusal came after the reading: it had all its memory
        ++refusals;
        EXPECT_TRUE(thrown) << words.size() << " words";
    }
    EXPECT_GE(refusals, 3);
}
