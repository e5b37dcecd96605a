// Test helpers: a scratch folder removed at the end of the test, files written and read whole,
// environment variables set for one scope, and a print hook that captures library messages.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "core/hooks.h"

namespace scratch {

// Everything written on a read-write stream so far (it is flushed and read from the start).
inline std::string stream_text(FILE *stream)
{
    std::string text;
    std::fflush(stream);
    std::rewind(stream);
    int c;
    while ((c = std::fgetc(stream)) != EOF)
        text.push_back(static_cast<char>(c));
    return text;
}

// A fresh folder under $TMPDIR (else /tmp), removed with everything in it at the end of the scope.
class Dir {
public:
    Dir()
    {
        const char *tmp = std::getenv("TMPDIR");
        std::string base = (tmp && *tmp) ? tmp : "/tmp";
        std::string tmpl = base + "/tinkra_test_XXXXXX";
        if (!mkdtemp(tmpl.data()))
            std::abort();
        path_ = tmpl;
    }
    ~Dir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    Dir(const Dir &) = delete;
    Dir &operator=(const Dir &) = delete;
    const std::string &path() const { return path_; }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline void write_file(const std::string &path, const std::string &content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

inline std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// size bytes that no writer makes, so that any change to a file holding them shows.
inline std::string pattern(size_t size)
{
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return text;
}

// Sets (or, with no value, unsets) an environment variable for one scope; restores it afterwards.
class Env {
public:
    Env(const char *name, std::optional<std::string> value) : name_(name)
    {
        if (const char *old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~Env()
    {
        if (old_)
            setenv(name_.c_str(), old_->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    Env(const Env &) = delete;
    Env &operator=(const Env &) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// While alive, every message of u_print_hook is appended to text() instead of being printed.
class CapturePrint {
public:
    CapturePrint() : old_(u_print_hook)
    {
        buffer().clear();
        u_print_hook = &capture;
    }
    ~CapturePrint() { u_print_hook = old_; }
    CapturePrint(const CapturePrint &) = delete;
    CapturePrint &operator=(const CapturePrint &) = delete;
    std::string text() const { return buffer(); }
    void clear() { buffer().clear(); }

private:
    static std::string &buffer()
    {
        static std::string b;
        return b;
    }
    static int capture(const char *format, ...)
    {
        va_list args;
        va_start(args, format);
        char small[1024];
        int n = std::vsnprintf(small, sizeof small, format, args);
        va_end(args);
        buffer() += small;
        return n;
    }
    u_print_fn old_;
};

}  // namespace scratch
