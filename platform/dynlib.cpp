// Run-time loading through dlopen and dlsym.
#include "platform/dynlib.h"

#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <strings.h>

namespace {

// The loader's last message on this thread, cut to the room. Plain storage: a thread-local object
// with a destructor has it registered at the thread's first use, which takes memory, and the C
// library ends the process when that fails (the worker opening the motion library may be the first
// user on its thread while memory has run out).
thread_local char last_error[1024];

void set_error(const char *text)
{
    std::snprintf(last_error, sizeof last_error, "%s", text);
}

// The loader's message for the load that just failed. A load that memory could not hold (the loader's
// own records, or a mapping) leaves errno ENOMEM, though the loader's words may name another cause
// ("cannot open shared object file", "cannot create shared object descriptor"): memory is named then.
void note_error()
{
    const bool no_memory = errno == ENOMEM;
    const char *msg = dlerror();
    if (msg == nullptr)
        msg = "";
    if (no_memory && std::strstr(msg, "memory") == nullptr)
        std::snprintf(last_error, sizeof last_error, "%s (Out of memory)", msg);
    else
        set_error(msg);
}

// dlopen, with errno cleared first so that its failure's errno is its own.
void *load(const char *file, int mode)
{
    errno = 0;
    void *lib = dlopen(file, mode);
    if (lib == nullptr)
        note_error();
    return lib;
}

}  // namespace

std::string pl_dl_file_name(const char *name)
{
    if (!name)
        return std::string();
    std::string path = name;
    for (char &c : path)
        if (c == '\\')
            c = '/';
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.size() > 4 && strcasecmp(base.c_str() + base.size() - 4, ".dll") == 0)
        return folder + "lib" + base.substr(0, base.size() - 4) + ".so";
    return path;
}

void *pl_dl_open(const char *name)
{
    set_error("");
    std::string file = pl_dl_file_name(name);
    if (file.empty()) {
        set_error("no library name");
        return nullptr;
    }
    if (file.find('/') == std::string::npos) {
        std::string exe;
        if (pl_exe_path(exe)) {
            std::string beside = exe.substr(0, exe.rfind('/') + 1) + file;
            if (pl_is_regular_file(beside.c_str())) {
                // The one beside the program is the one meant: when it does not load (memory ran out
                // part-way, a broken file), that is said, and no other copy is looked for. A load the
                // loader gave up part-way may leave the object listed under its name without its
                // initialisation run, and a second load by that name would hand it out as it stands.
                return load(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
            }
        }
    }
    return load(file.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void *pl_dl_open_loaded(const char *name)
{
    set_error("");
    std::string file = pl_dl_file_name(name);
    if (file.empty()) {
        set_error("no library name");
        return nullptr;
    }
    return load(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
}

std::string pl_dl_folder_of(const void *address)
{
    Dl_info info{};
    if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr)
        return std::string();
    std::string path = info.dli_fname;
    if (!path.empty() && path[0] != '/') {
        // A name as the program was started: relative to the working folder.
        char *full = realpath(path.c_str(), nullptr);
        path = full != nullptr ? full : "";
        std::free(full);
    }
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

void *pl_dl_symbol(void *lib, const char *symbol)
{
    if (!lib || !symbol)
        return nullptr;
    dlerror();
    errno = 0;
    void *addr = dlsym(lib, symbol);
    if (!addr)
        note_error();
    return addr;
}

void pl_dl_close(void *lib)
{
    if (lib)
        dlclose(lib);
}

const char *pl_dl_error() { return last_error; }
