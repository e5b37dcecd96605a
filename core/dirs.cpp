// The installation's directories, the default calibration file name and file lookup.
#include "core/dirs.h"

#include "core/err.h"
#include "core/hooks.h"
#include "core/host_util.h"
#include "platform/files.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// One directory text: computed once; empty = none.
struct DirText {
    char text[PATH_MAX + 1];
    // Tells "worked out, and there is none" from "not worked out yet"; the text is empty in both
    // cases.
    bool done;
};

DirText install_dir, config_dir, ramps_dir;
// Holds at most 15 characters of computer name, a dot, one digit character and the terminator: 15
// + 1 + 1 + 1 = 18.
char default_cal_name[18];
bool default_cal_name_done = false;
char *lookup_result = nullptr;   // the last lookup's path, owned here

const char *as_result(const DirText &d) { return d.text[0] ? d.text : nullptr; }

// Stores a path; one that no buffer of this host can hold counts as no directory.
void store(DirText &d, const std::string &value)
{
    // Set before the length test, so a path that is too long also counts as worked out and is not
    // tried again at the next call.
    d.done = true;
    d.text[0] = '\0';
    if (value.size() <= PATH_MAX)
        std::memcpy(d.text, value.c_str(), value.size() + 1);
}

// The result says whether the variable is set, not whether it names a directory: a variable set to
// nothing gives true with an empty text, and the caller then returns null instead of deriving a
// path.
bool from_env(const char *var, DirText &d)
{
    const char *value = std::getenv(var);
    if (!value)
        return false;
    store(d, value);
    return true;
}

std::string join(const char *folder, const char *name)
{
    // The slash is added only where it is missing: "/" and "cfg" give "/cfg", "/srv/app" and "cfg"
    // give "/srv/app/cfg".
    std::string s = folder;
    if (s.empty() || s.back() != '/')
        s += '/';
    return s + name;
}

// Expects a name that is not empty. "../x" is not absolute by this rule, because its second
// character is a dot, while "C:x" is, because only the letter and the colon are tested.
bool is_absolute(const char *name)
{
    if (name[0] == '/' || name[0] == '\\')
        return true;
    if (name[0] == '.' && (name[1] == '/' || name[1] == '\\'))
        return true;
    return ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')) && name[1] == ':';
}

void forget_result()
{
    u_free_hook(lookup_result);
    // Cleared so that a lookup that finds nothing leaves no pointer to freed text, which the next
    // call would free again.
    lookup_result = nullptr;
}

// Builds prefix + separator + name through the allocation hooks; null when memory runs out.
char *make_attempt(const char *prefix, const char *separator, const char *name)
{
    size_t n = std::strlen(prefix) + std::strlen(separator) + std::strlen(name) + 1;
    char *text = static_cast<char *>(u_malloc_hook(n));
    if (!text)
        return nullptr;
    std::snprintf(text, n, "%s%s%s", prefix, separator, name);
    // Runs over the whole text, so backslashes in the configuration directory are turned as well
    // as those in the name.
    for (char *p = text; *p; ++p)
        if (*p == '\\')
            *p = '/';
    return text;
}

// 1 found (the text becomes the result), 0 not found (freed), -1 no memory.
int attempt(const char *prefix, const char *separator, const char *name)
{
    char *text = make_attempt(prefix, separator, name);
    if (!text)
        return -1;
    if (u_is_regular_file(text)) {
        // Ownership passes to lookup_result here; the text lives until forget_result runs at the
        // next lookup.
        lookup_result = text;
        return 1;
    }
    u_free_hook(text);
    return 0;
}

}  // namespace

const char *u_get_install_dir()
{
    if (install_dir.done)
        return as_result(install_dir);
    if (from_env("WX_INSTALL_DIR", install_dir))
        return as_result(install_dir);
    std::string path = u_get_module_path();
    size_t slash = path.rfind('/');
    if (path.empty() || slash == std::string::npos) {
        store(install_dir, "");
        return nullptr;
    }
    // Two cuts are made: "/srv/app/bin/tool" becomes "/srv/app/bin", then "/srv/app". "/bin/tool"
    // becomes "/bin", then empty, and "/tool" is empty after the first cut; both end as "/" below.
    path.erase(slash);   // the program's folder
    if (path.size() > 1) {
        slash = path.rfind('/');
        path.erase(slash == std::string::npos ? 0 : slash);   // the folder above it
    }
    if (path.empty())
        path = "/";
    store(install_dir, path);
    // Reached only when the path was derived, and once, since later calls return at the done test.
    // A directory taken from the environment is not printed.
    if (install_dir.text[0])
        u_print_hook("Install directory: %s\n", install_dir.text);
    return as_result(install_dir);
}

const char *u_get_config_dir()
{
    if (config_dir.done)
        return as_result(config_dir);
    if (from_env("WX_CONFIG_DIR", config_dir))
        return as_result(config_dir);
    // Working out the configuration directory also settles the install directory, but only when
    // WX_CONFIG_DIR is not set.
    const char *install = u_get_install_dir();
    if (!install) {
        store(config_dir, "");
        return nullptr;
    }
    std::string cfg = join(install, "cfg");
    store(config_dir, pl_is_dir(cfg.c_str()) ? cfg : std::string(install));
    return as_result(config_dir);
}

const char *u_get_ramps_dir()
{
    if (ramps_dir.done)
        return as_result(ramps_dir);
    if (from_env("WX_RAMPS_DIR", ramps_dir))
        return as_result(ramps_dir);
    const char *config = u_get_config_dir();
    if (!config) {
        store(ramps_dir, "");
        return nullptr;
    }
    std::string ramps = join(config, "ramps");
    if (!pl_is_dir(ramps.c_str()))
        pl_make_dir(ramps.c_str());   // a failure shows later, when the folder is used
    store(ramps_dir, ramps);
    return as_result(ramps_dir);
}

const char *u_get_default_cal_name(int digit)
{
    if (!default_cal_name_done) {
        default_cal_name_done = true;
        // The array starts as zeros and the call is offered 15 of its 16 bytes, so the last one
        // stays a terminator as long as the call keeps to that size.
        char name[16] = "";
        u_get_computer_name(name, sizeof name - 1);
        // The digit becomes a single character, so only 0 to 9 give a digit.
        std::snprintf(default_cal_name, sizeof default_cal_name, "%.15s.%c", name, char('0' + digit));
    }
    return default_cal_name;
}

int32_t u_find_file(const char *name, char **path)
{
    // The earlier result is released before anything else, so a path from the last lookup is gone
    // even when this one fails.
    forget_result();
    if (!name || !*name) {
        // Nothing to find; the caller gets no path rather than the text just freed.
        if (path)
            *path = nullptr;
        return 0;
    }
    int found;
    int32_t missing = ERR_CANT_READ_FILE;
    if (is_absolute(name)) {
        found = attempt("", "", name);
    } else {
        found = attempt(".", "/", name);
        // Only "not found" moves on to the configuration directory; -1 skips it and becomes
        // ERR_NO_MEM below.
        if (found == 0) {
            const char *config = u_get_config_dir();
            if (config)
                found = attempt(config, "/", name);
            else
                missing = ERR_CANT_OPEN_FILE;
        }
    }
    if (found < 0)
        return ERR_NO_MEM;
    if (found == 0)
        return missing;
    // Set only on success here, so with an error status the caller's pointer keeps the value it
    // had.
    if (path)
        *path = lookup_result;
    return 0;
}

bool u_is_regular_file(const char *path)
{
    if (!path || !*path)
        return false;
    const auto *bytes = reinterpret_cast<const unsigned char *>(path);
    // The bytes are taken as unsigned so that the shift and the OR see no sign bits: FF then FE
    // gives 0xFEFF. Reading the second byte is in bounds because the text is not empty, so that
    // byte is at worst the terminator.
    unsigned bom = unsigned(bytes[0]) | (unsigned(bytes[1]) << 8);
    if (bom != 0xFEFF && bom != 0xFFFE)
        return pl_is_regular_file(path);
    std::u16string wide;
    // Starts after the two mark bytes and ends at a 16-bit zero, so the caller's text must end in
    // two zero bytes at an even offset. The PATH_MAX test bounds the walk.
    for (size_t i = 2;; i += 2) {
        char16_t unit = char16_t(unsigned(bytes[i]) | (unsigned(bytes[i + 1]) << 8));
        if (unit == 0)
            break;
        wide += unit;
        if (wide.size() > PATH_MAX)
            return false;
    }
    // In UTF-8 one UTF-16 unit needs at most three bytes, and a surrogate pair four for its two
    // units, so three per unit plus a terminator is enough.
    std::string narrow(wide.size() * 3 + 1, '\0');
    if (!u_wide_to_narrow(wide.c_str(), narrow.data(), narrow.size()))
        return false;
    return pl_is_regular_file(narrow.c_str());
}

int32_t si_get_num_systems(int32_t *count, int32_t *index)
{
    // Both outputs get their "none" values first, so the early return below needs no clean-up.
    // Either pointer may be null.
    if (count)
        *count = 0;
    if (index)
        *index = -1;
    char *path = nullptr;
    // This is an ordinary lookup and replaces the shared result, so a path obtained earlier from
    // u_find_file does not outlive this call.
    int32_t status = u_find_file(u_get_default_cal_name(1), &path);
    if (status != 0)
        return status;
    if (index)
        *index = 0;
    if (count)
        *count = 1;
    return 0;
}

void u_dirs_forget()
{
    // Pointers returned earlier point into these same buffers, so their text turns empty here and
    // changes again when the directory is next worked out. The last lookup's path is not touched.
    install_dir = DirText{};
    config_dir = DirText{};
    ramps_dir = DirText{};
    default_cal_name_done = false;
    default_cal_name[0] = '\0';
}
