// The configuration files where memory runs out (this program's operator new refuses the test's
// thread a chosen request, tests/support/fakes/refused_memory.cpp). The description of a material
// line, first asked for where memory has run out: it is written into room of its own and takes no memory. Before, it was built on the heap once and
// kept: the first call short of memory threw, and a copy that could not be had stayed missing for the
// whole session, every later reading of a materials file refused for want of memory.
#include <gtest/gtest.h>

#include <string>

#include "config/cb_bad_info.h"
#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "config/tfx_material.h"
#include "core/dirs.h"
#include "core/err.h"
#include "core/hooks.h"
#include "support/fakes/refused_memory.h"
#include "support/scratch.h"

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

namespace {

// Runs `read` with each of its requests that throw when refused refused in turn (from the first), until
// it makes no more than were refused: each time it answers as it does untouched or ERR_NO_MEM, and
// throws nothing, `done` letting go of what it kept. What a refusal leaves taken is found by the leak
// check at the program's end.
template <typename Read, typename Done>
void each_refused(Read read, Done done)
{
    const int32_t untouched = read();
    done();
    for (long at = 0;; ++at) {
        SCOPED_TRACE("request " + std::to_string(at) + " refused");
        int32_t status = -1;
        bool threw = false;
        refused_memory::refuse_on_this_thread_once(at);
        try {
            status = read();
        } catch (...) {
            threw = true;
        }
        const long asked = refused_memory::requests_on_this_thread();
        refused_memory::stop_on_this_thread();
        EXPECT_FALSE(threw);
        EXPECT_TRUE(status == untouched || status == ERR_NO_MEM) << err_name(status) << "\n" << refused_memory::said();
        done();
        if (asked <= at)
            return;
    }
}

}  // namespace

// The TFX materials file, with a line in error among its records (its message is made too): before,
// a refused text let the records read so far and the file go unreleased.
TEST(FilesWithoutMemory, TheMaterialsFileLetsGoOfWhatItReadAndSaysMemory)
{
    scratch::Dir dir;
    const std::string path = dir / "materials.txt";
    scratch::write_file(path, "\"Aluminum\"    1.2    7.0   0.035766  0.0  0.0  0.0  0.0  # evaporated\n"
                              "\"Gold\"        0.47   2.83  0.61      0.0  0.0  0.0  0.0\n"
                              "\"Broken\"      x\n"
                              "\"Silicon\"     3.98   0.03  3.13      0.0  0.0  0.0  0.0\n");
    u_print_hook = refused_memory::keep_said;
    tfx_mag_head_t head{};
    each_refused([&] { return tfx_read_materials_file(path.c_str(), &head); },
                 [&] {
                     u_free_hook(head.table);
                     head.table = nullptr;
                 });
}

// The camera's bad-pixel file named by the calibration: before, a refused text (the file's name, a
// message) let the records read so far go unreleased.
TEST(FilesWithoutMemory, TheBadPixelFileLetsGoOfWhatItReadAndSaysMemory)
{
    scratch::Dir dir;
    scratch::Env config("WX_CONFIG_DIR", dir.path());
    u_dirs_forget();
    scratch::write_file(dir / "bpix_42.dat", "[ 0 1 640 480 60.0 ]\n100 100\n101 100\n[ 1 1 640 480 60.0 ]\n7 7\n");
    u_print_hook = refused_memory::keep_said;
    sysInfo si{};
    si.instrBdType = IB_VOVE;
    si.systemSerial = 42;
    si.grabUnder = 1;
    si.grabSize = {640, 480};
    si.cameraRate = 60.0;
    si.cameraBad[0].x = -1;
    si.cameraBpix = 1;
    each_refused([&] { return cb_mgr_load(&si); }, [&] { cb_mgr_free(&si); });
    u_dirs_forget();
}
