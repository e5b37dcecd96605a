// Fuzz target of the calibration reader: any input reads without a crash, and a file that reads
// cleanly writes a file that reads back cleanly to the record read from the input (written again,
// the same text).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "config/sb_calfile.h"
#include "config/si_subrec.h"
#include "config/sysinfo.h"
#include "core/hooks.h"
#include "tests/config/record_compare.h"

namespace {

int quiet(const char *, ...) { return 0; }

std::string read_all(const std::string &path)
{
    std::string text;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

std::string scratch_dir()
{
    static std::string dir = [] {
        const char *tmp = std::getenv("TMPDIR");
        std::string d = std::string(tmp && *tmp ? tmp : "/tmp") + "/calfuzz_XXXXXX";
        if (!mkdtemp(d.data()))
            std::abort();
        return d;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = [] {
        u_print_hook = quiet;
        for (sysInfo &si : si_records)
            si_clear(&si);
        return true;
    }();
    (void)ready;
    // Every input starts from clean records: the PIFOC record and a few fields outlive a reset.
    for (sysInfo &si : si_records)
        si_free_record(&si);
    const char *bytes = reinterpret_cast<const char *>(data);
    if (size > 0 && bytes[0] == '+') {
        std::string statement(bytes, size);
        sb_readCal(2, statement.c_str());  // up to the first zero byte, as a text would be
        return 0;
    }
    if (sb_readCalBuffer(0, "fuzz.cal", bytes, size) != 0)
        return 0;
    std::string first = scratch_dir() + "/first.cal";
    std::string second = scratch_dir() + "/second.cal";
    if (sb_writeCal(0, first.c_str()) != 0)
        return 0;  // a record the writer refuses
    int32_t status = sb_readCal(1, first.c_str());
    if (status != 0) {
        std::fprintf(stderr, "written file does not read back (status %d):\n%s\n", status, read_all(first).c_str());
        std::abort();
    }
    std::string difference = caltest::record_difference(si_records[0], si_records[1]);
    if (!difference.empty()) {
        std::fprintf(stderr, "the written file reads back to another record (%s):\n%s\n", difference.c_str(),
                     read_all(first).c_str());
        std::abort();
    }
    if (sb_writeCal(1, second.c_str()) != 0 || read_all(first) != read_all(second)) {
        std::fprintf(stderr, "record changed on reading back:\n%s\n---\n%s\n", read_all(first).c_str(),
                     read_all(second).c_str());
        std::abort();
    }
    return 0;
}
