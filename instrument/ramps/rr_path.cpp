// Paths of ramp files: a name joined to the ramps directory with '/'.
#include "instrument/ramps/rr_file.h"

#include <algorithm>

std::string rr_ramp_path(const char *dir, const char *name)
{
    std::string file = name != nullptr ? name : "";
    std::replace(file.begin(), file.end(), '\\', '/');
    if (!file.empty() && (file[0] == '.' || file[0] == '/'))
        return file;
    std::string path = dir != nullptr && dir[0] != '\0' ? dir : ".";
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path != "/")
        path += '/';
    return path + file;
}
