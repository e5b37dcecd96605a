// Library start-up and the centre of a phase map's valid data.
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/sumsq_table.h"
#include "analysis/trig_tables.h"
#include "config/sysinfo.h"
#include "core/dev_events.h"
#include "core/err.h"
#include "console/startup/lib_init.h"
#include "analysis/map_center.h"
#include "core/matrix.h"
#include "core/units.h"

// Checks that lib_init resets the system records, closes their handles, starts the device
// controller and fills the tables, and that a repeated call changes nothing. The second test takes
// the centre of the box around a map's valid pixels, in window coordinates.
TEST(LibInit, ClearsTheRecordsStartsTheControllerAndBuildsTheTables)
{
    // A mark that the first start must wipe; set again before the second call, it must survive.
    si_records[2].boardNum = 3;
    lib_init();
    for (const sysInfo &si : si_records) {
        EXPECT_EQ(si.instrHandle, -1);
        EXPECT_EQ(si.posInstrHandle, -1);
        EXPECT_EQ(si.tempSensorHandle, -1);
        EXPECT_EQ(si.llcInstrHandle, -1);
        EXPECT_EQ(si.wmHandle, -1);
    }
    EXPECT_EQ(si_records[2].boardNum, 0);
    EXPECT_EQ(dev_add_device(DEV_TYPE_SERIAL_4, 11, nullptr), 0) << "the device controller runs";
    // 0 + 1 + 4 + 9 = 14, the squares up to index 3.
    EXPECT_EQ(sumsq_table()[3], 14.0);
    EXPECT_EQ(fft_sine_table()[512], 32768);
    EXPECT_NEAR(u_convert_units(1.0, U_INCH, U_MILLIMETRE), 25.4, 1e-12);

    si_records[2].boardNum = 3;
    lib_init();
    EXPECT_EQ(si_records[2].boardNum, 3) << "a second start does nothing";
    EXPECT_TRUE(dev_device_present(11));
}

TEST(MapCenter, CentreOfTheValidBox)
{
    mt_matrix_t map{};
    mt_init_map32(&map);
    map.window = Window{10, 20, 6, 4};
    ASSERT_EQ(mt_alloc_map32(&map), 0);
    auto *px = static_cast<int32_t *>(map.matrix);
    for (int i = 0; i < 24; ++i)
        px[i] = MT_MAP32_NODATA;
    double x = 0, y = 0;
    // With no valid pixel there is no box, so an error is returned.
    EXPECT_EQ(u_map_center(&map, &x, &y), ERR_ALL_BAD_DATA);
    px[1 * 6 + 1] = 5;   // (11, 21)
    px[2 * 6 + 4] = 7;   // (14, 22)
    ASSERT_EQ(u_map_center(&map, &x, &y), 0);
    // Halfway between columns 11 and 14; the rows 21 and 22 give 21.5.
    EXPECT_DOUBLE_EQ(x, 12.5);
    EXPECT_DOUBLE_EQ(y, 21.5);
    mt_free_map32(&map);
}
