// The loaded-module report behind the console's showdlls function.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// One loaded module.
struct u_module_info_t {
    std::string path;       // full path
    std::string name;       // file name
    std::string location;   // folder
    int64_t size;           // bytes, from the file system
    time_t modified;        // last modification
    int32_t version[4];     // major, minor, build, revision; -1 = not known
};

// Prints, through u_print_hook, every loaded module of the process but the program itself, sorted
// by file name without regard to case: name, version, size, last-modified date, location. Always 0.
int ntGetLoadedModules();
// Sets the module's version to "not known" (-1 x 4): shared objects carry no version resource.
void u_dll_get_version(void *module, u_module_info_t *info);
