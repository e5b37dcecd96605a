// Fuzz target of the ramp files: any input reads as a ramp file without a crash, and one that reads
// goes through the registry's path for a file of the ramps directory (the compatibility checks, the
// derived values, the offset crossing), a derived ramp and the writer, whose file reads back the same;
// the input is also read as a ramp configuration file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "config/si_enums.h"
#include "config/si_subrec.h"
#include "config/sysinfo.h"
#include "core/dirs.h"
#include "core/hooks.h"
#include "instrument/ramps/rr_config.h"
#include "instrument/ramps/rr_derive.h"
#include "instrument/ramps/rr_file.h"
#include "instrument/ramps/rr_registry.h"

namespace {

int quiet(const char *, ...) { return 0; }

std::string scratch_dir()
{
    static std::string dir = [] {
        const char *tmp = std::getenv("TMPDIR");
        std::string d = std::string(tmp && *tmp ? tmp : "/tmp") + "/rampfuzz_XXXXXX";
        if (!mkdtemp(d.data()))
            std::abort();
        setenv("WX_RAMPS_DIR", (d + "/ramps").c_str(), 1);
        unsetenv("KEEP_RAMPS_LOADED_IN_INSTR");
        std::string ramps = d + "/ramps";
        if (mkdir(ramps.c_str(), 0700) != 0)
            std::abort();
        return d;
    }();
    return dir;
}

void write_bytes(const std::string &path, const uint8_t *data, size_t size)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size)
        std::abort();
    std::fclose(f);
}

// A derived ramp of half the scan, as a configuration line would ask for it.
void derive_from(const rampInfo &base)
{
    rr_ramp_spec_t line{};
    line.rampType = RAMP_SWLI;
    std::strcpy(line.fileName, "+");
    line.scanLen = base.rh.scanLen / 2.0f;
    line.cameraRate = 30.0f;
    line.fringesPerFrame = 0.25f;
    line.rampSlope = 81.0f;
    line.scanCal = 1.0f;
    rampInfo out{};
    if (rr_derive_ramp(&base, &out, &line) == 0 && out.data == nullptr)
        std::abort();
    u_free_hook(out.data);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = [] {
        u_print_hook = quiet;
        return true;
    }();
    (void)ready;
    const std::string dir = scratch_dir();
    const std::string file = dir + "/ramps/fuzz.p7";
    write_bytes(file, data, size);

    // The reader, with and without the points.
    rr_ramp_hdr_t h;
    uint16_t *points = nullptr;
    int32_t status = rr_read_ramp_file(file.c_str(), &h, &points);
    if (status == 0) {
        if ((h.nPoints > 0) != (points != nullptr))
            std::abort();
        if (points != nullptr) {
            rampInfo base{};
            base.rh = h;
            base.data = points;
            derive_from(base);
            // Written again, the file reads back to the same header and points.
            const std::string copy = dir + "/copy";
            if (rr_write_ramp_file(copy.c_str(), &h, points) != 0)
                std::abort();
            rr_ramp_hdr_t back;
            uint16_t *again = nullptr;
            if (rr_read_ramp_file(copy.c_str(), &back, &again) != 0 || std::memcmp(&back, &h, sizeof h) != 0 ||
                std::memcmp(again, points, static_cast<size_t>(h.nPoints) * sizeof(uint16_t)) != 0)
                std::abort();
            u_free_hook(again);
        }
    } else if (points != nullptr) {
        std::abort();
    }
    u_free_hook(points);

    // The registry's path for one file of the ramps directory, on a PIFOC and a PZT identity.
    static sysInfo si{};
    static pifocInfo pifoc{};
    u_dirs_forget();
    si.exists = 1;
    si.systemType = SYSTEM_DUNLIN;
    si.instrBdType = IB_DUNLIN;
    si.systemSerial = 7;
    pifoc.id = 7;
    si.pifocInfo = &pifoc;
    si.rampConfig = nullptr;
    rr_get_ramp_info(&si);
    rr_free_ramp_list(&si);

    // The same bytes as a configuration file.
    rr_ramp_spec_t *specs = nullptr;
    int32_t count = 0;
    if (rr_read_ramp_config(file.c_str(), &specs, &count) == 0 && (specs == nullptr || count <= 0))
        std::abort();
    u_free_hook(specs);
    return 0;
}
