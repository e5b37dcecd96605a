// Binding the live-display module named in the acquisition manager's INI file.
#include "instrument/camera/qs_ld.h"

#include <ini.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>

#include "core/dirs.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/text_line.h"
#include "platform/dynlib.h"
#include "platform/file_open.h"

namespace {

constexpr const char *DEFAULT_MODULE = "raravevir.dll";
constexpr unsigned MODULE_NAME_MAX = 255;

void *module = nullptr;
qs_ld_api_t entries = {};
bool bound = false;

struct IniLookup {
    std::string value;
    bool found = false;
};

int ini_entry(void *user, const char *section, const char *name, const char *value)
{
    auto *lookup = static_cast<IniLookup *>(user);
    // Section and key names are not case sensitive in these INI files; the first entry holds.
    if (!lookup->found && strcasecmp(section, "ACQDEVICE1") == 0 && strcasecmp(name, "MODULE") == 0) {
        lookup->value = value;
        lookup->found = true;
    }
    return 1;
}

}  // namespace

void qs_ld_module_name(char *name, unsigned size)
{
    IniLookup lookup;
    if (const char *config = u_get_config_dir()) {
        std::string path = std::string(config) + "/ZuVov.ini";
        // A missing or malformed file leaves the default; inih reports the first bad line only. The
        // parser is given the file only once it is known to be a regular file of a bounded size: a
        // FIFO in its place would keep the open waiting for a writer, a device feed it for ever.
        if (FILE *f = pl_fopen_regular(path.c_str(), U_TEXT_FILE_MAX)) {
            ini_parse_file(f, ini_entry, &lookup);
            std::fclose(f);
        } else {
            u_say_open_refusal(path.c_str(), errno, U_TEXT_FILE_MAX);
        }
    }
    std::string chosen = lookup.found && !lookup.value.empty() ? lookup.value : DEFAULT_MODULE;
    if (chosen.size() > MODULE_NAME_MAX)
        chosen.resize(MODULE_NAME_MAX);
    std::snprintf(name, size, "%s", chosen.c_str());
}

int32_t qs_ld_init()
{
    char name[MODULE_NAME_MAX + 1];
    qs_ld_module_name(name, sizeof name);
    if (module != nullptr)
        qs_ld_done();
    module = pl_dl_open(name);
    if (module == nullptr) {
        u_print_hook("%s: unable to access frame grabber DLL", "qs_ld_init");
        return ERR_ACQ_INVALID_DLL;
    }
    entries.SetLDNFringes = reinterpret_cast<qs_ld_int_fn>(pl_dl_symbol(module, "SetLDNFringes"));
    entries.SetLDPhaseRes = reinterpret_cast<qs_ld_int_fn>(pl_dl_symbol(module, "SetLDPhaseRes"));
    entries.SetLDVarnScale = reinterpret_cast<qs_ld_double_fn>(pl_dl_symbol(module, "SetLDVarnScale"));
    entries.SetLDMinArea = reinterpret_cast<qs_ld_int_fn>(pl_dl_symbol(module, "SetLDMinArea"));
    entries.RunLDCommand = reinterpret_cast<qs_ld_command_fn>(pl_dl_symbol(module, "RunLDCommand"));
    if (!entries.SetLDNFringes || !entries.SetLDPhaseRes || !entries.SetLDVarnScale || !entries.SetLDMinArea ||
        !entries.RunLDCommand)
        return ERR_ACQ_INVALID_DLL;
    bound = true;
    return 0;
}

int32_t qs_ld_done()
{
    entries = qs_ld_api_t{};
    bound = false;
    if (module != nullptr) {
        pl_dl_close(module);
        module = nullptr;
    }
    return 0;
}

const qs_ld_api_t *qs_ld_api()
{
    return bound ? &entries : nullptr;
}
