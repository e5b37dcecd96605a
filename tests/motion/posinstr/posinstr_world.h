// The serial position instruments of the simulated world in a test: an HDX board on COM7, a
// Heidenhain display on COM8 and a Metronics display on COM9, all reading the stage's Z, and a
// system record for one of them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "config/sysinfo.h"
#include "core/serial_port.h"
#include "motion/posinstr/pi_ctrl.h"
#include "motion/posinstr/pi_drivers.h"
#include "platform/clock.h"
#include "support/scratch.h"
#include "support/sim_world.h"

namespace posinstr {

// The world's speed. The instruments' replies are read within the ports' time-out of 2 s of library
// time while their models answer on threads of their own: at this speed that is 2 s of real time,
// which a busy machine gives those threads.
constexpr double kSpeed = 1.0;

inline std::string scenario(const std::string &extra = "")
{
    return "time_scale = " + std::to_string(kSpeed) + "\n[instrument]\n[stage]\n"
           "[[stage.axes]]\nname = \"z\"\nmin = -10.0\nmax = 10.0\nposition = 2.0\n"
           "[[devices]]\nmodel = \"HDX\"\ncom = 7\n"
           "[[devices]]\nmodel = \"Heid\"\ncom = 8\n"
           "[[devices]]\nmodel = \"METRONICS\"\ncom = 9\n" + extra;
}

// A system record with a position instrument of a kind on a device, and its defaults.
inline void set_instrument(sysInfo *si, int32_t kind, const char *device)
{
    si->posInstrType = kind;
    si->posInstrDevice = const_cast<char *>(device);
    si->posInstrConfig = nullptr;
    si->posInstrHandle = SI_HANDLE_CLOSED;
    si->posInstrDir = 24;
    si->posInstrIndex = 1.0002714;
    si->posInstrCheck = 1;
    si->posInstrOk = 1;
    si->posInstrInit = 0;
    si->posInstrRaw = 0;
    si->posInstrPos = 0;
    si->posInstrZero = 0;
}

inline void close_port(sysInfo *si)
{
    if (si->posInstrHandle != SI_HANDLE_CLOSED && si->posInstrType != 4 && si->posInstrType != 7)
        sio_close_port(&si->posInstrHandle);
    si->posInstrHandle = SI_HANDLE_CLOSED;
}

class SerialWorld : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(world.ok()) << world.error(); }
    void TearDown() override { close_port(&si); }

    bool set(const char *device, const char *name, double value)
    {
        return sim().device_set(device, name, value) == SIM_OK;
    }

    SimWorld world{scenario()};
    scratch::CapturePrint print;
    sysInfo si{};
};

}  // namespace posinstr
