// Host services: program path, computer and user names, commands, path helpers, sleeping, UTF-16.
#include "core/host_util.h"

#include "core/util_time.h"
#include "platform/files.h"
#include "platform/process.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

char module_path[PATH_MAX + 1];
bool module_path_done = false;

char computer_name[16];
// Stays 1 until a lookup succeeds, so a failed one is remembered as a failure.
int computer_name_status = 1;
bool computer_name_done = false;

char user_name[16];
int user_name_status = 1;
bool user_name_done = false;

bool copy_out(const std::string &text, char *out, size_t size)
{
    // The size must include the terminating zero: 15 characters need 16. On refusal out is left
    // untouched.
    if (!out || text.size() + 1 > size)
        return false;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

}  // namespace

const char *u_get_module_path()
{
    if (!module_path_done) {
        // Set before the lookup, so a failure is not retried and later calls return the empty
        // text.
        module_path_done = true;
        std::string path;
        // A path of exactly PATH_MAX characters still fits, as the array has one more for the
        // zero.
        if (pl_exe_path(path) && path.size() <= PATH_MAX)
            std::memcpy(module_path, path.c_str(), path.size() + 1);
    }
    return module_path;
}

int u_get_computer_name(char *buffer, size_t size)
{
    if (!computer_name_done) {
        computer_name_done = true;
        std::string name;
        if (pl_host_name(name) && !name.empty()) {
            std::strncpy(computer_name, name.c_str(), sizeof computer_name - 1);
            computer_name[sizeof computer_name - 1] = '\0';
            computer_name_status = 0;
        }
    }
    // Done on failure too, which then fills the buffer with zeros. The stored name has at most 15
    // characters, so a size of 16 is enough to be sure of a terminated copy.
    if (buffer && size > 0)
        std::strncpy(buffer, computer_name, size);
    return computer_name_status;
}

char *u_get_user_name(char *buffer)
{
    if (!user_name_done) {
        user_name_done = true;
        std::string name;
        // A name too long is refused, not cut as the computer name is, since a shortened login
        // name could be another user's.
        if (pl_user_name(name) && !name.empty() && name.size() < sizeof user_name) {
            std::memcpy(user_name, name.c_str(), name.size() + 1);
            user_name_status = 0;
        }
    }
    if (user_name_status != 0)
        return nullptr;
    if (!buffer)
        return user_name;
    std::strcpy(buffer, user_name);
    return buffer;
}

int u_run_command(const char *command, int /*show*/)
{
    if (!command)
        command = "";
    while (*command == ' ')
        ++command;
    int exit_code = 0;
    int rc = pl_run_shell(command, &exit_code);
    // Both kinds of result share one number, so the caller cannot tell a start error from an equal
    // exit code.
    return rc != 0 ? rc : exit_code;
}

int u_run_process(const char *command, int /*show*/, int wait)
{
    std::vector<std::string> argv = pl_split_command_line(command);
    // Without a first word there is no program to start.
    if (argv.empty())
        return ENOENT;
    int exit_code = 0;
    int rc = pl_run_program(argv, wait != 0, &exit_code);
    if (rc != 0)
        return rc;
    // Without waiting there is no exit code yet; 0 means only that the program was started.
    return wait ? exit_code : 0;
}

int u_path_root(const char *path, char *out, size_t size)
{
    if (!path || !out)
        return 0;
    // The cast matters: isspace is undefined for negative values, which bytes from 0x80 up become
    // where char is signed.
    while (std::isspace(static_cast<unsigned char>(*path)))
        ++path;
    std::string root;
    if (path[0] == '/' ) {
        root = "/";
    } else if (std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' && path[2] == '\\') {
        // "C:\dir" gives "C:\", while "C:" and "C:/dir" have no root here. The tests run left to
        // right and stop at the first mismatch, so a short text is not read past its zero.
        root.assign(path, 3);
    } else if (path[0] == '\\' && path[1] == '\\') {
        const char *server = path + 2;
        const char *slash = std::strchr(server, '\\');
        if (!slash || slash == server)
            return 0;
        const char *share = slash + 1;
        const char *end = std::strchr(share, '\\');
        size_t share_len = end ? size_t(end - share) : std::strlen(share);
        if (share_len == 0)
            return 0;
        // For "\\srv\data\x" the share starts at offset 6 and is 4 long, so 10 characters are
        // taken; the closing backslash is added even when the path lacks it.
        root.assign(path, size_t(share - path) + share_len);
        root += '\\';
    } else {
        return 0;
    }
    // With size 0 the subtraction wraps to the largest value and the first test passes; the second
    // one catches it.
    if (root.size() > size - 1 || size == 0)
        return 0;
    std::memcpy(out, root.c_str(), root.size() + 1);
    return 1;
}

int u_volume_error(const char *path)
{
    char root[PATH_MAX];
    // Only a path with the "/" root goes on; relative, drive and share paths give 2.
    if (!u_path_root(path, root, sizeof root) || root[0] != '/')
        return 2;
    PlFileInfo info;
    if (pl_file_info(path, info))
        return 0;
    // Reads the errno left by the query above, so no other call may come between.
    switch (errno) {
    case EMFILE:
    case ENFILE: return 23;
    case EACCES: return 13;
    case ENODEV:
    case ENXIO: return 19;
    default: return 2;
    }
}

std::string u_path_folder(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    if (!slash)
        return ".";
    // Without this case a name in the root would give an empty folder.
    if (slash == path)
        return "/";
    return std::string(path, size_t(slash - path));
}

int u_relative_path(const char *path, char *out, size_t size)
{
    // Emptied first, so the early failure returns below leave an empty text.
    if (out && size > 0)
        out[0] = '\0';
    if (!path || !out || !*path)
        return 0;
    std::string p = path;
    size_t slash = p.rfind('/');
    std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    if (name.empty())
        return 0;
    if (slash == std::string::npos)
        return copy_out(name, out, size) ? 1 : 0;
    std::string folder = u_path_folder(path);
    std::string cwd;
    // The first test also covers "./name", and then the current directory is not asked for.
    if (folder == "." || (pl_current_dir(cwd) && folder == cwd))
        return copy_out(name, out, size) ? 1 : 0;
    std::string result = p;
    if (p[0] == '/' && !cwd.empty()) {
        // Lexical relative path: drop the common leading folders, climb out of the rest of cwd.
        auto split = [](const std::string &s) {
            std::vector<std::string> parts;
            size_t i = 0;
            while (i < s.size()) {
                size_t j = s.find('/', i);
                if (j == std::string::npos)
                    j = s.size();
                // Empty pieces from leading or doubled slashes are dropped: "/a//b" gives "a" and
                // "b".
                if (j > i)
                    parts.push_back(s.substr(i, j - i));
                i = j + 1;
            }
            return parts;
        };
        std::vector<std::string> a = split(folder), b = split(cwd);
        size_t common = 0;
        // Whole folder names are compared, so "/home/ab" and "/home/abc" share only "home".
        while (common < a.size() && common < b.size() && a[common] == b[common])
            ++common;
        std::string rel;
        // One step up for each folder of cwd outside the common part. From "/home/u/run",
        // "/home/u/data/x.txt" has 2 folders in common and becomes "../data/x.txt", 13 characters
        // against 18.
        for (size_t i = common; i < b.size(); ++i)
            rel += "../";
        for (size_t i = common; i < a.size(); ++i)
            rel += a[i] + "/";
        rel += name;
        // At equal length the path stays as given.
        if (rel.size() < p.size())
            result = rel;
    }
    if (!copy_out(result, out, size)) {
        out[0] = '\0';
        return 0;
    }
    return 1;
}

int u_get_drives(size_t size, char *buffer)
{
    // Three bytes with the literal's own zero; the 2 returned below leaves out the final one.
    static const char roots[] = "/\0";   // one root, then the final zero
    if (!buffer || size < sizeof roots)
        return 0;
    std::memcpy(buffer, roots, sizeof roots);
    return 2;
}

int u_make_dir(const char *path)
{
    int rc = pl_make_dir(path);
    if (rc == 0)
        return 0;
    return rc == EEXIST ? 17 : -1;
}

void u_sleep_sec(int64_t seconds)
{
    // Zero and negative times return at once; a product that would overflow is held at INT64_MAX.
    if (seconds > 0)
        u_sleep_ms(seconds > INT64_MAX / 1000 ? INT64_MAX : seconds * 1000);
}

int u_reg_read_string(void *, const char *, const char *, char *buffer, size_t size)
{
    if (buffer && size > 0)
        buffer[0] = '\0';
    return 1;
}

int u_get_file_internal_name(const char *, char *out)
{
    if (out)
        out[0] = '\0';
    return 1;
}

bool u_narrow_to_wide(const char *text, char16_t *out, size_t n)
{
    if (!text || !out || n == 0)
        return false;
    size_t k = 0;
    const unsigned char *s = reinterpret_cast<const unsigned char *>(text);
    while (*s) {
        uint32_t cp;
        int extra;
        // The lead byte tells how many bytes follow and gives the top bits. E2 82 AC starts with
        // 2, then becomes 0x82 and 0x20AC. A continuation byte in lead position matches no case
        // and fails.
        if (*s < 0x80) { cp = *s; extra = 0; }
        else if ((*s & 0xE0) == 0xC0) { cp = *s & 0x1F; extra = 1; }
        else if ((*s & 0xF0) == 0xE0) { cp = *s & 0x0F; extra = 2; }
        else if ((*s & 0xF8) == 0xF0) { cp = *s & 0x07; extra = 3; }
        else return out[0] = 0, false;
        ++s;
        for (int i = 0; i < extra; ++i, ++s) {
            // The terminating zero fails this test too, so a sequence cut short is not read past
            // the end of the text.
            if ((*s & 0xC0) != 0x80)
                return out[0] = 0, false;
            cp = (cp << 6) | (*s & 0x3F);
        }
        // Surrogate codes are refused because in UTF-16 they would read as halves of a pair.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return out[0] = 0, false;
        size_t units = cp >= 0x10000 ? 2 : 1;
        // The extra unit is kept for the zero, and a pair is written whole or not at all. On
        // failure the text is emptied, not left cut.
        if (k + units + 1 > n)
            return out[0] = 0, false;
        if (units == 2) {
            cp -= 0x10000;
            // U+1F600 less 0x10000 is 0xF600: the upper ten bits, 0x3D, give 0xD83D and the lower
            // ten, 0x200, give 0xDE00.
            out[k++] = char16_t(0xD800 + (cp >> 10));
            out[k++] = char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out[k++] = char16_t(cp);
        }
    }
    out[k] = 0;
    return true;
}

bool u_wide_to_narrow(const char16_t *text, char *out, size_t n)
{
    if (!text || !out || n == 0)
        return false;
    size_t k = 0;
    for (const char16_t *s = text; *s; ++s) {
        uint32_t cp = *s;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // At the end of the text s[1] is the zero, which is out of range, so a lone first half
            // is refused without reading further.
            if (s[1] < 0xDC00 || s[1] > 0xDFFF)
                return out[0] = 0, false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (uint32_t(s[1]) - 0xDC00);
            // Steps over the second half; the loop's own step then moves to the next character.
            ++s;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            // A second half with no first half before it.
            return out[0] = 0, false;
        }
        char buf[4];
        size_t len;
        // One to four bytes by size of the code, the reverse of the decoding above: 0x20AC takes
        // three, E2 82 AC.
        if (cp < 0x80) { buf[0] = char(cp); len = 1; }
        else if (cp < 0x800) { buf[0] = char(0xC0 | (cp >> 6)); buf[1] = char(0x80 | (cp & 0x3F)); len = 2; }
        else if (cp < 0x10000) {
            buf[0] = char(0xE0 | (cp >> 12)); buf[1] = char(0x80 | ((cp >> 6) & 0x3F));
            buf[2] = char(0x80 | (cp & 0x3F)); len = 3;
        } else {
            buf[0] = char(0xF0 | (cp >> 18)); buf[1] = char(0x80 | ((cp >> 12) & 0x3F));
            buf[2] = char(0x80 | ((cp >> 6) & 0x3F)); buf[3] = char(0x80 | (cp & 0x3F)); len = 4;
        }
        // A character is written only if all its bytes and the zero fit, so no sequence is cut in
        // the middle.
        if (k + len + 1 > n)
            return out[0] = 0, false;
        std::memcpy(out + k, buf, len);
        k += len;
    }
    out[k] = 0;
    return true;
}
