// The loaded shared objects through dl_iterate_phdr.
#include "platform/modules.h"

#include "platform/files.h"

#include <algorithm>
#include <link.h>

namespace {

int add_module(dl_phdr_info *info, size_t, void *data)
{
    auto *paths = static_cast<std::vector<std::string> *>(data);
    // The program itself has an empty name; the vDSO has a name that is no file path.
    if (info->dlpi_name && info->dlpi_name[0] == '/')
        paths->emplace_back(info->dlpi_name);
    return 0;
}

}  // namespace

bool pl_list_modules(std::vector<std::string> &paths)
{
    paths.clear();
    try {
        dl_iterate_phdr(add_module, &paths);
    } catch (...) {
        return false;
    }
    std::string self;
    if (pl_exe_path(self))
        paths.erase(std::remove(paths.begin(), paths.end(), self), paths.end());
    std::vector<std::string> unique;
    for (const std::string &p : paths)
        if (std::find(unique.begin(), unique.end(), p) == unique.end())
            unique.push_back(p);
    paths.swap(unique);
    return true;
}
