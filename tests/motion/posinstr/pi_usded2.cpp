// The USDED2 encoder through the serial encoder interface library of the simulated world: the
// modes of opening, the reset of an interface already initialised, the device text, the library's
// refusals, and the readings through the controller.
#include <gtest/gtest.h>

#include <cmath>

#include "usded2_fixture.h"

namespace {

using posinstr::Usded2;
using Lines = std::vector<std::string>;

TEST_F(Usded2, OpensInModeFortyFourAndReads)
{
    // The 3 in the logged call is the digit that ends the record's device text "USB3". With a
    // second argument of 0 the driver passes mode 44 and asks IsInitialized only afterwards, as a
    // check.
    ASSERT_EQ(pi_usded2_open(&si, 0), NO_ERROR) << print.text();
    EXPECT_TRUE(usded2_lib_loaded());
    EXPECT_EQ(calls(), (Lines{"InitializeSEI 3 44", "IsInitialized"}));
    double mm = 0;
    ASSERT_EQ(pi_usded2_pos(&si, &mm), NO_ERROR);
    // The fixture's scenario stands the z axis at 1.5, and the driver hands the reading over in
    // millimetres with no zero taken off.
    EXPECT_NEAR(mm, 1.5, 1e-6);
    EXPECT_EQ(pi_usded2_zero(&si), NO_ERROR);
}

TEST_F(Usded2, AResetOpenResetsAnInitialisedInterfaceFirst)
{
    ASSERT_EQ(pi_usded2_open(&si, 1), NO_ERROR);
    EXPECT_EQ(calls(), (Lines{"IsInitialized", "InitializeSEI 3 4", "IsInitialized"}));
    sim().log_clear("SEIDrv32");
    // Nothing closes the encoder between the two opens, so the leading IsInitialized now finds it
    // initialised and ResetSEI goes out before mode 4 is set. The log was cleared so that the
    // second open's calls stand alone.
    ASSERT_EQ(pi_usded2_open(&si, 1), NO_ERROR);
    EXPECT_EQ(calls(), (Lines{"IsInitialized", "ResetSEI", "InitializeSEI 3 4", "IsInitialized"}));
}

TEST_F(Usded2, ADeviceTextWithoutADigitCallsNothing)
{
    si.posInstrDevice = const_cast<char *>("USBx");
    EXPECT_EQ(pi_usded2_open(&si, 0), ERR_INVALID_PARAM);
    EXPECT_TRUE(usded2_lib_loaded()) << "the library was loaded first";
    // InitializeSEI is absent: the text is checked after the load but before the interface is
    // touched.
    EXPECT_EQ(calls(), (Lines{"CloseSEI"})) << "a failed open closes";
    EXPECT_EQ(print.text(), "\"USBx\" does not end with a digit\r\n");
}

TEST_F(Usded2, TheLibrarysRefusals)
{
    struct Case {
        const char *call;
        int32_t status;
        const char *line;
    };
    const Case cases[] = {{"InitializeSEI", ERR_POS_INSTR_COMM, "InitializeSEI() failed\n"},
                          {"IsInitialized", ERR_POS_INSTR_COMM, "IsInitialized() returned NOT INITIALIZED\n"}};
    for (const Case &c : cases) {
        // The fault strikes one call only. An open without reset calls IsInitialized just once,
        // after InitializeSEI, so the second case fails that closing check.
        ASSERT_EQ(sim().fault_call("SEIDrv32", c.call, "code", 1, 1, 7, -1), SIM_OK);
        print.clear();
        EXPECT_EQ(pi_usded2_open(&si, 0), c.status) << c.call;
        EXPECT_EQ(print.text(), c.line);
        EXPECT_EQ(si.posInstrHandle, SI_HANDLE_CLOSED);
    }
    ASSERT_EQ(pi_usded2_open(&si, 0), NO_ERROR);
    ASSERT_EQ(sim().fault_call("SEIDrv32", "ED2GetPosition1", "code", 1, 1, 3, -1), SIM_OK);
    print.clear();
    double mm = 0;
    EXPECT_EQ(pi_usded2_pos(&si, &mm), ERR_POS_INSTR_COMM);
    // A failed read overwrites the caller's 0 with HUGE_VAL, so no stale position is left behind.
    EXPECT_EQ(mm, HUGE_VAL);
    EXPECT_EQ(print.text(), "pi_usded2_pos() failed\n");
}

TEST_F(Usded2, WithoutTheLibraryNothingIsCalled)
{
    double mm = 0;
    EXPECT_EQ(pi_usded2_pos(&si, &mm), ERR_USDED2_LIB_NOT_LOADED);
    EXPECT_EQ(pi_usded2_reset(&si), ERR_USDED2_LIB_NOT_LOADED);
    EXPECT_EQ(pi_usded2_zero(&si), ERR_USDED2_LIB_NOT_LOADED);
    // Closing what was never opened succeeds, which lets the fixture's TearDown close after every
    // test.
    EXPECT_EQ(pi_usded2_close(&si), NO_ERROR);
    EXPECT_EQ(usded2_unload_lib(), ERR_USDED2_LIB_NOT_LOADED);
    sysInfo other{};
    posinstr::set_instrument(&other, 3, "USB3");
    EXPECT_EQ(usded2_load_lib(&other), ERR_INVALID_PARAM);
    EXPECT_EQ(pi_usded2_open(&other, 0), ERR_INVALID_PARAM);
    EXPECT_EQ(pi_usded2_pos(&other, &mm), NO_ERROR) << "another kind: nothing done";
    EXPECT_TRUE(calls().empty());
}

TEST_F(Usded2, TheControllerZeroesTheFirstReading)
{
    double mm = 1;
    // The record starts with posInstrInit 0, so this read opens the encoder itself and takes the
    // 1.5 mm it finds as zero. Starting mm at 1 shows that the 0.0 was written.
    ASSERT_EQ(pi_dmiCtrl_readPos(&si, PI_UNIT_MM, &mm), NO_ERROR) << print.text();
    EXPECT_EQ(mm, 0.0);
    ASSERT_EQ(sim().device_set("SEIDrv32", "zero", -1.0), SIM_OK);
    ASSERT_EQ(pi_dmiCtrl_readPos(&si, PI_UNIT_INCH, &mm), NO_ERROR);
    // Moving the device's zero to -1 raises the reading from 1.5 to 2.5 mm; less the stored 1.5
    // that is 1 mm, or 0.03937 inch. The record's index of 1.0002714 would shift this by about
    // 1e-5, beyond the tolerance, so it plays no part here.
    EXPECT_NEAR(mm, 1.0 / 25.4, 1e-6);
    ASSERT_EQ(sim().fault_call("SEIDrv32", "ED2GetPosition1", "code", 1, 1, 3, -1), SIM_OK);
    print.clear();
    EXPECT_EQ(pi_dmiCtrl_readPos(&si, PI_UNIT_MM, &mm), ERR_POS_INSTR_COMM);
    EXPECT_EQ(print.text(), "pi_usded2_pos() failed\n"
                            "pi_dmiCtrl::readPosUsded2 - Error calling pi_usded2_pos: ERR_POS_INSTR_COMM\n"
                            "pi_dmiCtrl_readPos: ERR_POS_INSTR_COMM\n"
                            "pi_dmiCtrl_readPos: ERR_POS_INSTR_COMM\n");
}

TEST_F(Usded2, AFailedOpenIsNoAccess)
{
    ASSERT_EQ(sim().fault_call("SEIDrv32", "InitializeSEI", "code", 1, 1, 7, -1), SIM_OK);
    double mm = 0;
    EXPECT_EQ(pi_dmiCtrl_readPos(&si, PI_UNIT_MM, &mm), ERR_CANT_ACCESS_USDED2);
    EXPECT_NE(print.text().find("pi_dmiCtrl::initUsded2 - Error calling pi_usded2_open: ERR_POS_INSTR_COMM\n"
                                "pi_dmiCtrl_initDmi: ERR_CANT_ACCESS_USDED2\n"),
              std::string::npos)
        << print.text();
    // The flag stays 0 after the failed open, so the next read opens again, and succeeds because
    // the single fault is spent.
    EXPECT_EQ(si.posInstrInit, 0);
    EXPECT_EQ(pi_dmiCtrl_readPos(&si, PI_UNIT_MM, &mm), NO_ERROR) << "tried again";
}

}  // namespace
