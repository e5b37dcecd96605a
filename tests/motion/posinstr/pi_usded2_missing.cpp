// Without the serial encoder interface library the USDED2 encoder cannot be opened.
#include <gtest/gtest.h>

#include "usded2_fixture.h"

namespace {

using posinstr::Usded2;

class Usded2Missing : public Usded2 {};

TEST_F(Usded2Missing, AMissingLibraryIsNotLoaded)
{
    EXPECT_EQ(pi_usded2_open(&si, 0), ERR_USDED2_UNABLE_TO_LOAD_LIB);
    EXPECT_FALSE(usded2_lib_loaded());
    double mm = 0;
    EXPECT_EQ(pi_dmiCtrl_readPos(&si, PI_UNIT_MM, &mm), ERR_CANT_ACCESS_USDED2);
}

}  // namespace
