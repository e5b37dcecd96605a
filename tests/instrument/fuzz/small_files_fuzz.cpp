// Fuzz target of the three small text readers: the camera bad-pixel file, the TFX materials file
// and the PIFOC information file. Any input reads without a crash or a leak; a bad-pixel file that
// reads has every pixel inside its record's size, and a materials table that reads is as long as
// its count says.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "config/cb_bad_info.h"
#include "config/si_enums.h"
#include "config/si_subrec.h"
#include "config/tfx_material.h"
#include "core/dirs.h"
#include "core/hooks.h"
#include "instrument/pifoc/xr_pifoc.h"

namespace {

int quiet(const char *, ...) { return 0; }

std::string scratch_dir()
{
    static std::string dir = [] {
        const char *tmp = std::getenv("TMPDIR");
        std::string d = std::string(tmp && *tmp ? tmp : "/tmp") + "/smallfuzz_XXXXXX";
        if (!mkdtemp(d.data()))
            std::abort();
        std::string ramps = d + "/ramps";
        mkdir(ramps.c_str(), 0700);
        return d;
    }();
    return dir;
}

void write(const std::string &path, const uint8_t *data, size_t size)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = [] {
        u_print_hook = quiet;
        setenv("WX_CONFIG_DIR", scratch_dir().c_str(), 1);
        return true;
    }();
    (void)ready;
    const std::string dir = scratch_dir();

    std::string bpix = dir + "/bpix.dat";
    write(bpix, data, size);
    static cb_bad_info_t records[CB_MAX_RECORDS];
    int32_t count = 0;
    std::string message;
    if (camera_bad_file_read(bpix.c_str(), records, &count, &message) == 0) {
        for (int32_t r = 0; r < count; ++r) {
            const auto *px = static_cast<const cb_pixel_t *>(records[r].pixels.data);
            for (uint32_t i = 0; i < records[r].pixels.count; ++i) {
                if (px[i].x < 0 || px[i].x >= records[r].window.width || px[i].y < 0 || px[i].y >= records[r].window.height)
                    std::abort();
            }
            mt_free_pixels(&records[r].pixels);
        }
    }

    std::string matls = dir + "/matls.txt";
    write(matls, data, size);
    tfx_mag_head_t head{};
    if (tfx_read_materials_file(matls.c_str(), &head) == 0) {
        for (int32_t i = 0; i <= head.count; ++i)
            (void)head.table[i].index;   // the all-zero record after the last is there
        if (head.table[head.count].index != 0 || head.table[head.count].Name[0] != 0)
            std::abort();
        u_free_hook(head.table);
    }

    write(dir + "/ramps/pifoc.1", data, size);
    sysInfo si{};
    pifocInfo pi{};
    pi.id = 1;
    si.instrBdType = IB_VOVE;
    si.pifocInfo = &pi;
    if (xr_load_pifoc_info(&si) == 0 && (pi.te < 1 || pi.t1 < pi.te))
        std::abort();
    return 0;
}
