// Device logs: entries appended under a lock, the newest kept in memory as readable lines, every one
// written to the log's file as it comes when there is one.
#include "sim/model_log.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include "platform/file_open.h"

namespace {

// The readable form of one byte into out (room for 4 bytes); its length.
size_t show_byte(unsigned char c, char *out)
{
    if (c == '\r' || c == '\n' || c == '\\') {
        out[0] = '\\';
        out[1] = c == '\r' ? 'r' : c == '\n' ? 'n' : '\\';
        return 2;
    }
    if (c >= 32 && c < 127) {
        out[0] = char(c);
        return 1;
    }
    static const char kHex[] = "0123456789ABCDEF";
    out[0] = '\\';
    out[1] = 'x';
    out[2] = kHex[c >> 4];
    out[3] = kHex[c & 15];
    return 4;
}

// The length of an entry's line, its line end included.
size_t line_length(std::string_view text)
{
    size_t n = 1;
    char shown[4];
    for (unsigned char c : text)
        n += show_byte(c, shown);
    return n;
}

// One entry as its line of the file, written without taking memory (a log written while memory has
// run out keeps its lines whole). log->lock held.
void write_line(ModelLog *log, std::string_view text)
{
    if (log->file == nullptr || log->error != 0)
        return;
    char buf[256];
    size_t used = 0;
    bool written = true;
    for (unsigned char c : text) {
        if (used > sizeof buf - 8) {
            written = written && std::fwrite(buf, 1, used, log->file) == used;
            used = 0;
        }
        used += show_byte(c, buf + used);
    }
    buf[used++] = '\n';
    written = written && std::fwrite(buf, 1, used, log->file) == used;
    if (!written)
        log->error = errno != 0 ? errno : EIO;
}

// The entry's line kept among the newest, the oldest block going once the rest holds the bound.
// Throws std::bad_alloc when the block cannot grow (nothing changed then). log->lock held.
void keep_line(ModelLog *log, std::string_view text)
{
    const size_t length = line_length(text);
    if (log->blocks.empty() || log->blocks.back().size() + length > ML_BLOCK_BYTES)
        log->blocks.emplace_back();
    std::string &block = log->blocks.back();
    try {
        // Room for the line, the block growing by doubling up to its bound.
        const size_t need = block.size() + length;
        if (need > block.capacity())
            block.reserve(std::max(need, std::min(2 * block.capacity(), ML_BLOCK_BYTES)));
    } catch (const std::bad_alloc &) {
        if (block.empty())
            log->blocks.pop_back();
        throw;
    }
    char shown[4];
    for (unsigned char c : text)
        block.append(shown, show_byte(c, shown));
    block.push_back('\n');
    log->bytes += length;
    while (log->blocks.size() > 1 && log->bytes - log->blocks.front().size() >= ML_RECENT_BYTES) {
        log->bytes -= log->blocks.front().size();
        log->blocks.pop_front();
    }
}

// Closes the log's file; 0 or the first error writing it. log->lock held.
int close_file(ModelLog *log)
{
    int error = log->error;
    if (log->file != nullptr) {
        errno = 0;
        if (std::fclose(log->file) != 0 && error == 0)
            error = errno != 0 ? errno : EIO;
        log->file = nullptr;
    }
    return error;
}

// Makes the log's file at path and writes the lines it keeps into it. log->lock held.
void open_file(ModelLog *log, const char *path)
{
    close_file(log);
    log->asked = true;
    errno = 0;
    try {
        log->file = pl_fopen(path, "wb");
        log->error = log->file == nullptr ? (errno != 0 ? errno : EIO) : 0;
    } catch (const std::bad_alloc &) {
        log->error = ENOMEM;
    }
    for (const std::string &block : log->blocks) {
        if (log->file != nullptr && log->error == 0 && std::fwrite(block.data(), 1, block.size(), log->file) != block.size())
            log->error = errno != 0 ? errno : EIO;
    }
}

}  // namespace

void ml_add(ModelLog *log, std::string_view text)
{
    std::lock_guard<std::mutex> hold(log->lock);
    // The file gets the entry whatever memory is left; memory that cannot hold it loses it from the
    // lines kept only, never the device's call (models log from their own threads, and from the
    // substitutes' entry points).
    write_line(log, text);
    try {
        keep_line(log, text);
    } catch (const std::bad_alloc &) {
    }
}

void ml_flush(ModelLog *log)
{
    std::lock_guard<std::mutex> hold(log->lock);
    if (log->file != nullptr && log->error == 0 && std::fflush(log->file) != 0)
        log->error = errno != 0 ? errno : EIO;
}

void ml_clear(ModelLog *log)
{
    std::lock_guard<std::mutex> hold(log->lock);
    log->blocks.clear();
    log->bytes = 0;
    if (log->file != nullptr && log->error == 0 && !pl_truncate_stream(log->file, 0))
        log->error = errno != 0 ? errno : EIO;
}

std::string ml_show(const std::string &bytes)
{
    std::string out;
    char shown[4];
    for (unsigned char c : bytes)
        out.append(shown, show_byte(c, shown));
    return out;
}

std::string ml_text(ModelLog *log)
{
    std::lock_guard<std::mutex> hold(log->lock);
    std::string out;
    out.reserve(log->bytes);
    for (const std::string &block : log->blocks)
        out += block;
    return out;
}

bool ml_write_to(ModelLog *log, const char *path)
{
    std::lock_guard<std::mutex> hold(log->lock);
    open_file(log, path);
    return log->file != nullptr;
}

int ml_finish(ModelLog *log, const char *path)
{
    std::lock_guard<std::mutex> hold(log->lock);
    // A log never asked to write a file writes what it keeps now; one whose file could not be made
    // keeps that failure.
    if (!log->asked)
        open_file(log, path);
    return close_file(log);
}
