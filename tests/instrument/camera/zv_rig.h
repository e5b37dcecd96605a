// A console installation around the acquisition-manager test doubles: a folder with the tinkra
// program (a hard link of the built one), the chosen variants of libZuVov.so and libraravevir.so
// beside it (where the loader looks first), a configuration folder with ZuVov.ini and a calibration
// file, the fake's configuration and its call log.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/console_harness.h"
#include "support/log_lines.h"
#include "support/paths.h"
#include "support/scratch.h"

namespace zv_rig {

enum class Lib { Good, NoNextMode, Corrupt, Missing };
enum class Display { Good, NoCommand, Missing };

inline const char *kDunlinCal =
    "Dunlin 10 10 12345\n"
    "Version CameraLink 1 Dunlin\n"
    "Camera Type IMPERXVGA\n"
    "Light Diode 0.67\n"
    "InvertData 0\n";

class Rig {
public:
    explicit Rig(Lib lib = Lib::Good, Display display = Display::Good, bool with_ini = true)
    {
        namespace fs = std::filesystem;
        std::string base = testpaths::binary_dir() + "/tests/zv_run";
        fs::create_directories(base);
        std::string tmpl = base + "/rig_XXXXXX";
        if (!mkdtemp(tmpl.data()))
            std::abort();
        root_ = tmpl;
        fs::create_directories(root_ + "/bin");
        fs::create_directories(root_ + "/cfg");
        fs::create_directories(root_ + "/tmp");
        exe_ = root_ + "/bin/tinkra";
        // A console that looks for libraries only beside itself: a library left out is missing.
        if (!testpaths::console_alone(root_ + "/bin"))
            std::abort();
        std::string fakes = testpaths::binary_dir() + "/tests";
        if (lib == Lib::Good)
            fs::copy_file(fakes + "/libZuVov.so", root_ + "/bin/libZuVov.so");
        else if (lib == Lib::NoNextMode)
            fs::copy_file(fakes + "/fakes/no_next_mode/libZuVov.so", root_ + "/bin/libZuVov.so");
        else if (lib == Lib::Corrupt)
            scratch::write_file(root_ + "/bin/libZuVov.so", "this is not a shared object\n");
        if (display == Display::Good)
            fs::copy_file(fakes + "/libraravevir.so", root_ + "/bin/libraravevir.so");
        else if (display == Display::NoCommand)
            fs::copy_file(fakes + "/fakes/no_ld_command/libraravevir.so", root_ + "/bin/libraravevir.so");
        if (with_ini)
            scratch::write_file(root_ + "/cfg/ZuVov.ini", "[ACQDEVICE1]\nMODULE=raravevir.dll\n");
        scratch::write_file(root_ + "/cfg/dunlin.cal", kDunlinCal);
        config("");
    }
    ~Rig()
    {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    Rig(const Rig &) = delete;
    Rig &operator=(const Rig &) = delete;

    // Replaces the fake's configuration (see tests/instrument/fakes/fake_zuvov.cpp).
    void config(const std::string &text) { scratch::write_file(root_ + "/fake.cfg", text); }
    std::string root() const { return root_; }
    std::string cfg_dir() const { return root_ + "/cfg"; }
    std::string log() const { return scratch::read_file(root_ + "/zv.log"); }
    std::string ld_log() const { return scratch::read_file(root_ + "/ld.log"); }
    void clear_log() const { scratch::write_file(root_ + "/zv.log", ""); }

    console_harness::RunOptions options() const
    {
        console_harness::RunOptions o;
        o.exe = exe_;
        o.cwd = root_;
        o.env = {{"WX_CONFIG_DIR", root_ + "/cfg"}, {"WX_INSTALL_DIR", root_},
                 {"WX_RAMPS_DIR", root_ + "/tmp"}, {"TMPDIR", root_ + "/tmp"}, {"WX_LOCK_DIR", root_ + "/tmp"},
                 {"FAKE_ZV_CONFIG", root_ + "/fake.cfg"}, {"FAKE_ZV_LOG", root_ + "/zv.log"},
                 {"FAKE_LD_LOG", root_ + "/ld.log"}, {"LD_LIBRARY_PATH", ""}, {"PULSARRES", ""},
                 {"WX_SIM", ""}};
        return o;
    }
    console_harness::RunResult run(const std::string &input) const
    {
        return console_harness::run_piped({}, input, options());
    }

private:
    std::string root_;
    std::string exe_;
};

using logtext::lines_with;

}  // namespace zv_rig
