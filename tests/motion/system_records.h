// The system records as a motion test starts and ends them: every record freed, record 0 the
// current one, a Dunlin system of serial 999999 read from "test.cal", the directories looked at
// once (their first look prints the install folder, which the test's capture then drops).
#pragma once

#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "console/startup/lib_init.h"

inline void motion_test_records_fresh()
{
    lib_init();
    for (sysInfo &s : si_records)
        si_free_record(&s);
    sip = &si_records[0];
    si_set_text(&si_records[0].calFile, "test.cal");
    si_records[0].systemType = SYSTEM_DUNLIN;
    si_records[0].systemSerial = 999999;
    int32_t count = 0, index = 0;
    si_get_num_systems(&count, &index);
}

inline void motion_test_records_free()
{
    for (sysInfo &s : si_records)
        si_free_record(&s);
}
