// Fuzz target of the motion configuration reader: any file reads without a crash or a leak, and a
// file that reads cleanly leaves every narrowed field within its keyword's range.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "config/sysinfo.h"
#include "core/hooks.h"
#include "motion/mc_config.h"

namespace {

// Discards the reader's messages, so that malformed inputs do not flood the fuzzer's output.
int quiet(const char *, ...) { return 0; }

// The directory is made on the first call and its path kept, so each input overwrites the same
// file.
std::string scratch_file()
{
    static std::string path = [] {
        const char *tmp = std::getenv("TMPDIR");
        std::string d = std::string(tmp && *tmp ? tmp : "/tmp") + "/mcfuzz_XXXXXX";
        // mkdtemp replaces the X's in place, so d names the real directory afterwards.
        if (!mkdtemp(d.data()))
            std::abort();
        return d + "/motion.cfg";
    }();
    return path;
}

// Aborting is what makes libFuzzer report the input as a crash.
void require(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "a clean read left %s out of range\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The static initializer runs once per process; the records it sets up are shared by all later
    // inputs.
    static bool ready = [] {
        u_print_hook = quiet;
        for (sysInfo &si : si_records)
            si_clear(&si);
        si_set_text(&si_records[0].calFile, "fuzz.cal");
        return true;
    }();
    (void)ready;
    FILE *f = std::fopen(scratch_file().c_str(), "wb");
    if (f == nullptr)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    static mc_config_t cfg;
    // cfg is static, so this wipes what the previous input left, including pointers already freed.
    std::memset(&cfg, 0, sizeof cfg);
    mc_config_set_defaults(&cfg);
    int32_t status = mc_read_config_file(scratch_file().c_str(), &cfg);
    // A rejected file may leave any values behind; only a clean read is held to the ranges.
    if (status == 0) {
        for (int i = 0; i < MC_CFG_AXES; ++i) {
            char letter = cfg.axis[i].name;
            require(letter == '\0' || mc_config_is_axis_letter(&letter), "an axis letter");
            require(cfg.axis[i].mult >= 2 && cfg.axis[i].mult <= 16383, "MULT");
            require(cfg.axis[i].home_type <= 6, "HOME_TYPE");
            require(cfg.servo[i].axis_group >= 1 && cfg.servo[i].axis_group <= 8, "an axis group");
            require(cfg.travel[i][1] <= cfg.travel[i][2], "TRAVEL");
        }
        // The search is bounded by the array, so a missing terminator is caught without reading
        // past it.
        require(std::memchr(cfg.name, '\0', sizeof cfg.name) != nullptr, "the configuration name");
        for (const mc_enc_entry_t &e : cfg.enc_table)
            require(e.type <= 9 && e.words <= 3, "an encoder entry");
    }
    // Runs after failed reads too, since they may have allocated before stopping.
    mc_config_free(&cfg);
    return 0;
}
