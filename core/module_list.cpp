// The loaded-module report: the process's shared objects with size, date and folder.
#include "core/module_list.h"

#include "core/hooks.h"
#include "platform/files.h"
#include "platform/modules.h"

#include <algorithm>
#include <cstdio>
#include <strings.h>
#include <vector>

namespace {

constexpr const char *kWho = "ntGetLoadedModules";
constexpr size_t kMaxModules = 255;   // the program itself included

// An unknown first number gives an empty text and an unknown fourth a three-part one: {2, 5, 1,
// -1} becomes "2.5.1".
std::string version_text(const int32_t v[4])
{
    char buf[64] = "";
    if (v[0] == -1)
        return std::string();
    if (v[3] == -1)
        std::snprintf(buf, sizeof buf, "%d.%d.%d", v[0], v[1], v[2]);
    else
        std::snprintf(buf, sizeof buf, "%d.%d.%d.%d", v[0], v[1], v[2], v[3]);
    return buf;
}

std::string date_text(time_t t)
{
    // The buffer starts empty, so a time that localtime_r cannot convert prints as nothing.
    char buf[64] = "";
    struct tm local {};
    if (localtime_r(&t, &local))
        std::strftime(buf, sizeof buf, "%m/%d/%Y %I:%M %p", &local);
    return buf;
}

}  // namespace

void u_dll_get_version(void *, u_module_info_t *info)
{
    if (!info)
        return;
    for (int32_t &v : info->version)
        v = -1;
}

int ntGetLoadedModules()
{
    std::vector<std::string> paths;
    if (!pl_list_modules(paths)) {
        u_print_hook("%s: EnumProcessModules failed\n", kWho);
        return 0;
    }
    if (paths.empty()) {
        u_print_hook("%s: No loaded DLLs\n", kWho);
        return 0;
    }
    // The + 1 stands for the program itself, so 254 shared objects pass and 255 do not.
    if (paths.size() + 1 > kMaxModules) {
        u_print_hook("%s: Too many loaded modules\n", kWho);
        return 0;
    }
    // Everything is collected before the list is printed, so a file lookup that fails ends the
    // report without a partial list.
    std::vector<u_module_info_t> modules;
    for (const std::string &path : paths) {
        PlFileInfo info;
        if (!pl_file_info(path.c_str(), info)) {
            u_print_hook("%s: _stat(\"%s\") failed\n", kWho, path.c_str());
            return 0;
        }
        u_module_info_t m{};
        m.path = path;
        // For "/usr/lib/libm.so" slash is 8, which gives the name "libm.so" and the location
        // "/usr/lib".
        size_t slash = path.rfind('/');
        m.name = path.substr(slash + 1);
        m.location = path.substr(0, slash);
        m.size = info.size;
        m.modified = info.mtime;
        u_dll_get_version(nullptr, &m);
        modules.push_back(m);
    }
    // Stable, so names that differ only in case keep the order in which they were listed.
    std::stable_sort(modules.begin(), modules.end(), [](const u_module_info_t &a, const u_module_info_t &b) {
        return strcasecmp(a.name.c_str(), b.name.c_str()) < 0;
    });
    // The longest name, held as an int because the * in the format below takes one; it lines up
    // the columns behind the names.
    int width = 0;
    for (const u_module_info_t &m : modules)
        width = std::max(width, int(m.name.size()));
    u_print_hook("\n%d loaded DLLs (file name, version, size in bytes, last modified, location):\n",
                 int(modules.size()));
    for (const u_module_info_t &m : modules)
        u_print_hook("%-*s  %25s  %8lld  %s  %s\n", width, m.name.c_str(), version_text(m.version).c_str(),
                     static_cast<long long>(m.size), date_text(m.modified).c_str(), m.location.c_str());
    u_print_hook("\n");
    return 0;
}
