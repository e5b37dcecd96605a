// A serial encoder interface library that lacks one of its entry points is not taken.
#include <gtest/gtest.h>

#include "usded2_fixture.h"

namespace {

using posinstr::Usded2;

class Usded2Lacking : public Usded2 {};

TEST_F(Usded2Lacking, ALibraryLackingAnEntryPointIsNotLoaded)
{
    EXPECT_EQ(usded2_load_lib(&si), ERR_USDED2_UNABLE_TO_LOAD_LIB);
    EXPECT_FALSE(usded2_lib_loaded());
    double mm = 0;
    EXPECT_EQ(pi_dmiCtrl_readPos(&si, PI_UNIT_MM, &mm), ERR_CANT_ACCESS_USDED2);
    EXPECT_TRUE(calls().empty());
}

}  // namespace
