// The line table: storing, replacing and deleting numbered lines, clearing the workspace.
#include "basic/workspace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <set>
#include <vector>

#include "basic/bic.h"
#include "basic/channel_io.h"
#include "basic/compile_error.h"
#include "basic/held_write.h"
#include "basic/line_entry.h"
#include "basic/run.h"
#include "basic/run_error.h"
#include "basic/symbol.h"
#include "basic/tree.h"

// The index of the line table: every record by its number, the closing record's included. The
// records themselves are linked in line order, which is all a run, a listing or a search for DATA
// walks; the index finds a number, and a line is stored or removed where it goes without moving
// the others, so that lines typed or loaded in any order, and deleted one at a time, cost the same.
// A renumber changes the numbers of a range in place without changing their order: the index
// stays sorted.
struct ByLineNumber {
    using is_transparent = void;
    bool operator()(const LineEntry *a, const LineEntry *b) const { return a->lineNumber < b->lineNumber; }
    bool operator()(const LineEntry *a, int32_t n) const { return a->lineNumber < n; }
    bool operator()(int32_t n, const LineEntry *b) const { return n < b->lineNumber; }
};

// The lines' records are handed out of blocks in the order they are asked for (a record given back
// is handed out again first), so that lines stored one after another, as a program is loaded, lie
// one after another in memory: the run loop finds the next line's record where it looks first,
// without waiting for the link to be read. The closing record is apart; when the last line goes,
// the blocks go too.
constexpr size_t kRecordsPerBlock = 1024;

struct LineTable {
    std::set<LineEntry *, ByLineNumber> index;
    std::vector<std::unique_ptr<LineEntry[]>> blocks;
    size_t used = 0;                   // records handed out of the last block
    LineEntry *given_back = nullptr;   // records given back, linked through next
};

uint32_t lineTableGeneration = 1;

namespace {

int trace_level()
{
    return bic->options[static_cast<unsigned char>('F')];
}

void release_entry(LineEntry *e)
{
    FreeTree(e->label);
    FreeTree(e->statement);
    if (e->comment != nullptr)
        FreeString(e->comment);
    e->label = e->statement = nullptr;
    e->comment = nullptr;
}

// A line that is not stored: what it was given is released.
void drop_line(TreeNode *label, TreeNode *statement, char *comment)
{
    FreeTree(label);
    FreeTree(statement);
    if (comment != nullptr)
        FreeString(comment);
}

// A line of a program's text that cannot be stored: the load reading the text stops there and is
// refused whole, the workspace left as it was (the load names the file and the line). `listed` is the
// line's listing length when that is why, 0 when memory ran out.
void refuse_program_line(int64_t listed)
{
    if (bic->programText && bic->refusedLine == 0) {
        bic->refusedLine = bic->inputLine;
        bic->refusedListing = listed;
    }
}

// The table cannot take the line for want of memory: it stays as it was, and the line is dropped
// with a message.
void not_stored(int32_t n, TreeNode *label, TreeNode *statement, char *comment)
{
    drop_line(label, statement, comment);
    bic->errorFlag = 1;
    refuse_program_line(0);
    NotStoredError("Out of memory: line %d not stored.", n);
}

using LineIndex = std::set<LineEntry *, ByLineNumber>;

// "'file', its line k: " for a line read from a program's text, as the load's other messages name it;
// empty for a line of the session's input. Written into the caller's buffer.
constexpr size_t kWhereSize = BIC_NAME_SIZE + 40;
const char *program_line(const LineEntry &line, char (&where)[kWhereSize])
{
    where[0] = '\0';
    if (bic->programText)
        std::snprintf(where, sizeof where, "'%s', its line %d: ", OriginFileName(line.fileIndex), line.sourceLine);
    return where;
}

// A program's line whose listing would be too long (its statements list longer than they are written:
// "?" lists as "print ", a sum gets its blanks) is kept as it is written, as a line that does not parse
// is: nothing the file holds is dropped, and a run stops when it reaches the line. Its listing is then
// the text of the file, which fits unless the line number's column and the label's blank make it longer
// than the file's line: such a line cannot be kept (*as_written: that listing's length), and the load
// is refused whole. Kept: `line` holds the text now.
enum class Keep { Kept, TooLong, NoMemory };
Keep keep_as_written(LineEntry &line, int64_t listed, const char *written, int64_t *as_written_length)
{
    *as_written_length = listed;
    if (written == nullptr)
        return Keep::TooLong;
    TreeNode *kept = nullptr;
    try {
        kept = KeptText(written, KEPT_LISTING);
    } catch (...) {
        drop_line(line.label, line.statement, line.comment);
        throw;
    }
    LineEntry as_written = line;
    as_written.statement = kept;
    as_written.comment = nullptr;
    const int64_t kept_length = ListingLength(&as_written);
    if (kept_length < 0 || kept_length > MAX_LISTING_LENGTH) {
        FreeTree(kept);
        *as_written_length = kept_length;
        return kept_length < 0 ? Keep::NoMemory : Keep::TooLong;
    }
    FreeTree(line.statement);
    if (line.comment != nullptr)
        FreeString(line.comment);
    const int32_t number = line.lineNumber;
    line = as_written;
    bic->errorFlag = 1;
    char where[kWhereSize];
    CompileError("%sline %d is kept as it is written, and a run stops there: its listing would be %lld characters "
                 "long, more than %lld.",
                 program_line(line, where), number, static_cast<long long>(listed),
                 static_cast<long long>(MAX_LISTING_LENGTH));
    return Keep::Kept;
}

// A record for a new line; null when memory runs out.
LineEntry *take_record()
{
    LineTable &table = *bic->lineTable;
    if (LineEntry *r = table.given_back) {
        table.given_back = r->next;
        return r;
    }
    if (table.blocks.empty() || table.used == kRecordsPerBlock) {
        auto *block = new (std::nothrow) LineEntry[kRecordsPerBlock];
        if (block == nullptr)
            return nullptr;
        try {
            table.blocks.emplace_back(block);
        } catch (const std::bad_alloc &) {
            delete[] block;
            return nullptr;
        }
        table.used = 0;
    }
    return &table.blocks.back()[table.used++];
}

void give_back(LineEntry *r)
{
    r->next = bic->lineTable->given_back;
    bic->lineTable->given_back = r;
}

// FindLine's search, as an iterator of the index: the first record whose number is at least n, the
// closing record when none (it ends every search). Traced with option F.
LineIndex::iterator find_traced(int32_t n)
{
    if (trace_level())
        HeldTrace("finding line %d\n", n);
    LineIndex &index = bic->lineTable->index;
    // A program is loaded, and mostly typed, in increasing order: a number past the last line
    // needs no search.
    const LineEntry *last = bic->lineEnd->prev;
    const auto found = last == nullptr || last->lineNumber < n ? std::prev(index.end()) : index.lower_bound(n);
    if (trace_level())
        HeldTrace("return line %d\n", (*found)->lineNumber);
    return found;
}

// Takes the records [first, last) out of the index and the chain and frees them (their contents
// released already); last is never past the closing record.
void unlink_range(LineIndex::iterator first, LineIndex::iterator last)
{
    if (first == last)
        return;
    LineEntry *before = (*first)->prev;
    LineEntry *after = *last;
    LineIndex &index = bic->lineTable->index;
    if (before == nullptr && after == bic->lineEnd) {
        // Every line goes (a new program, a load): the index is emptied at once, without the
        // rebalancing that taking its entries out one by one costs, and the records' blocks go below.
        // The closing record's own entry is taken out first and put back: it asks for no memory, so
        // the index never stands without it.
        auto closing = index.extract(last);
        index.clear();
        index.insert(std::move(closing));
        first = last = index.begin();
    }
    while (first != last) {
        LineEntry *gone = *first;
        first = index.erase(first);
        give_back(gone);
    }
    after->prev = before;
    if (before != nullptr)
        before->next = after;
    else
        bic->lineFirst = after;
    if (bic->lineFirst == bic->lineEnd) {
        // No line is left: the next lines loaded are handed out from the start again.
        bic->lineTable->blocks.clear();
        bic->lineTable->used = 0;
        bic->lineTable->given_back = nullptr;
    }
}

// A line table holding only its closing record; false when memory for it cannot be had.
bool make_table(LineTable **table, LineEntry **closing)
{
    auto *t = new (std::nothrow) LineTable;
    auto *c = new (std::nothrow) LineEntry{};
    if (t != nullptr && c != nullptr) {
        c->lineNumber = MAX_LINE_NUM;
        try {
            t->index.insert(c);
            *table = t;
            *closing = c;
            return true;
        } catch (const std::bad_alloc &) {
        }
    }
    delete t;
    delete c;
    return false;
}

// Frees a table with its lines (their trees and comments) and its closing record.
void free_table(LineTable *table, LineEntry *first, LineEntry *closing)
{
    for (LineEntry *e = first; e != nullptr; e = e->next)
        release_entry(e);
    delete closing;
    delete table;
}

// Takes the records [first, last) out of the table, their contents released, and puts the run state
// right: nothing here asks for memory, so the table is never left half-changed. Gives how many went.
int32_t delete_range(LineIndex::iterator first, LineIndex::iterator last)
{
    int32_t count = 0;
    int32_t last_number = 0;
    const TreeNode *data_statement = nullptr;   // the statement the DATA cursor reads, when it goes
    for (auto it = first; it != last; ++it) {
        if (bic->data.node != nullptr && (*it)->lineNumber == bic->data.nodeLine)
            data_statement = (*it)->statement;
        last_number = (*it)->lineNumber;
        release_entry(*it);
        ++count;
    }
    if (count == 0)
        return 0;
    unlink_range(first, last);
    bic->lineCount -= count;
    ++lineTableGeneration;
    SetChanged();
    // The run state leaves each line as a single deletion has it leave: the DATA cursor's line said.
    RunStateLineEdited(data_statement != nullptr ? bic->data.nodeLine : last_number, data_statement);
    return count;
}

// Closes the printer or the log file; a write that failed on it (a full disk) is reported.
void close_file_channel(Channel *ch)
{
    int write_error = 0;
    CloseChannel(ch, &write_error);
    if (write_error != 0) {
        char message[256];
        WriteErrorMessage(ch, write_error, message, sizeof message);
        ReportError(BE_OPEN, "%s", message);
    }
}

// Label conflicts go to the output stream (standard output in the console).
void label_message(const char *format, int32_t line, const char *name)
{
    HeldWrite(&bic->out, nullptr, OnStop::Say, [&](Channel *, FILE *stream) {
        if (name == nullptr)
            std::fputs(format, stream);
        else
            std::fprintf(stream, format, line, name);
        std::fflush(stream);
    });
}

}  // namespace

void LineTableChanged()
{
    ++lineTableGeneration;
}

int32_t WorkspaceLines()
{
    return bic->lineTable == nullptr || bic->lineCount < 1 ? 0 : bic->lineCount - 1;
}

int32_t LastLineNumber()
{
    if (bic->lineTable == nullptr || bic->lineEnd->prev == nullptr)
        return 0;
    return bic->lineEnd->prev->lineNumber;
}

void AllocFastTab()
{
    if (bic->lineTable != nullptr) {
        CompileError("AllocFastTab: reallocation.\n");
        std::exit(1);
    }
    LineTable *table = nullptr;
    LineEntry *closing = nullptr;
    if (!make_table(&table, &closing)) {
        CompileError("AllocFastTab: malloc failed.\n");
        std::exit(1);
    }
    bic->lineTable = table;
    bic->lineFirst = bic->lineEnd = closing;
    bic->lineCount = 1;
    bic->lineCapacity = bic->lineCapacity > 0 ? bic->lineCapacity : 128;
    bic->nextLine = closing;
    bic->nextLineNum = MAX_LINE_NUM;
    ++lineTableGeneration;
}

void FreeFastTab()
{
    if (bic->lineTable != nullptr)
        free_table(bic->lineTable, bic->lineFirst, bic->lineEnd);
    bic->lineTable = nullptr;
    bic->lineFirst = bic->lineEnd = nullptr;
    bic->nextLine = nullptr;
    bic->lineCount = 0;
    for (int32_t i = 0; i < bic->forCount; ++i)
        bic->forStack[i].loopEntry = nullptr;
    // The on error handler is the run state's own copy of a program statement: it goes with the table.
    TreeNode *handler = bic->errHandler;
    bic->errHandler = nullptr;
    FreeTree(handler);
    ++lineTableGeneration;
}

LineEntry *FindLine(int32_t n)
{
    if (bic->lineTable == nullptr)
        return nullptr;
    return *find_traced(n);
}

void InsertLine(int32_t n, int32_t indent, TreeNode *label, TreeNode *statement, char *comment, const char *written)
{
    if (bic->lineTable == nullptr) {
        drop_line(label, statement, comment);
        return;
    }
    LineEntry fresh{bic->fileIndex, bic->inputLine, n, indent, label, statement, comment, nullptr, nullptr};
    // A program is saved as its listing and read back line by line: a line whose listing would
    // not fit an input line could be saved but never loaded again.
    const int64_t listed = ListingLength(&fresh);
    if (listed < 0) {
        not_stored(n, label, statement, comment);   // its measure could not have its stream
        return;
    }
    if (listed > MAX_LISTING_LENGTH) {
        int64_t as_written = listed;
        const Keep keep = keep_as_written(fresh, listed, written, &as_written);
        if (keep == Keep::NoMemory) {
            not_stored(n, label, statement, comment);
            return;
        }
        if (keep == Keep::TooLong) {
            drop_line(label, statement, comment);
            bic->errorFlag = 1;
            if (bic->programText) {
                // Neither as its statement nor as written: the load that reads it is refused whole, and
                // says so, rather than run the program without the line.
                refuse_program_line(as_written);
                return;
            }
            NotStoredError("Line %d is not stored: its listing would be %lld characters long, more than %lld.", n,
                           static_cast<long long>(listed), static_cast<long long>(MAX_LISTING_LENGTH));
            return;
        }
        statement = fresh.statement;   // what the record takes, and a failure below gives back
        comment = fresh.comment;
    }
    const bool grows = bic->lineCount >= bic->lineCapacity;
    if (grows) {
        if (trace_level())
            HeldTrace("allocating %d lines\n", bic->lineCapacity);
        if (static_cast<int64_t>(bic->lineCapacity) * 2 > INT32_MAX) {
            not_stored(n, label, statement, comment);
            return;
        }
    }
    const auto at = find_traced(n);
    LineEntry *r = *at;
    if (r->lineNumber == n) {
        // The line is replaced first; the run state, which may point into the old statement (the DATA
        // cursor, by that pointer only), is put right after.
        const TreeNode *old = r->statement;
        LineEntry *prev = r->prev;
        LineEntry *next = r->next;
        release_entry(r);
        *r = fresh;
        r->prev = prev;
        r->next = next;
        HoldParseNodes();
        ++lineTableGeneration;
        RunStateLineEdited(n, old);
        return;
    }
    if (trace_level()) {
        HeldTrace("insert %d before %d\n", n, r->lineNumber);
        if (trace_level() >= 3) {
            // Traced as the records a table in one block would move up to make room.
            int32_t index = 0;
            for (const LineEntry *p = bic->lineFirst; p != r; p = p->next)
                ++index;
            for (int32_t idx = bic->lineCount - 1; idx >= index; --idx)
                HeldTrace("move %d to %d+1\n", idx, idx);
        }
    }
    LineEntry *e = take_record();
    if (e == nullptr) {
        not_stored(n, label, statement, comment);
        return;
    }
    *e = fresh;
    try {
        bic->lineTable->index.insert(at, e);  // right before r: no search
    } catch (const std::bad_alloc &) {
        give_back(e);
        not_stored(n, label, statement, comment);
        return;
    }
    e->next = r;
    e->prev = r->prev;
    if (r->prev != nullptr)
        r->prev->next = e;
    else
        bic->lineFirst = e;
    r->prev = e;
    HoldParseNodes();
    ++bic->lineCount;
    if (grows)
        bic->lineCapacity *= 2;
    ++lineTableGeneration;
    SetChanged();
    RunStateLineEdited(n, nullptr);
    if (trace_level() >= 2)
        DumpLineTable(bic->lineFirst, bic->lineCount);
}

void DeleteLine(int32_t n)
{
    if (bic->lineTable == nullptr)
        return;
    const auto at = find_traced(n);
    LineEntry *r = *at;
    if (r->lineNumber != n || r == bic->lineEnd)
        return;
    delete_range(at, std::next(at));
    if (trace_level() >= 2)
        DumpLineTable(bic->lineFirst, bic->lineCount);
}

int32_t DeleteLines(int32_t from, int32_t to)
{
    if (bic->lineTable == nullptr)
        return 0;
    const auto first = find_traced(from);
    auto last = first;
    int32_t count = 0;
    while (*last != bic->lineEnd && (*last)->lineNumber <= to) {
        ++last;
        ++count;
    }
    if (count == 0)
        return 0;
    if (trace_level()) {
        // Traced line by line, as single deletions are.
        std::vector<int32_t> doomed;
        for (auto it = first; it != last; ++it)
            doomed.push_back((*it)->lineNumber);
        for (int32_t n : doomed)
            DeleteLine(n);
        return count;
    }
    // The lines go together, as many single deletions would have them go.
    return delete_range(first, last);
}

void CloseWorkspaceFiles()
{
    close_file_channel(&bic->printer);
    close_file_channel(&bic->log);
    bic->provenance = 0;
}

void ClearWorkspace()
{
    CloseWorkspaceFiles();
    if (bic->lineTable != nullptr) {
        for (LineEntry *e = bic->lineFirst; e != bic->lineEnd; e = e->next)
            release_entry(e);
        auto &index = bic->lineTable->index;
        unlink_range(index.begin(), std::prev(index.end()));
        bic->lineCount = 1;
    }
    ++lineTableGeneration;
    RunStateWorkspaceCleared();
    ClearChanged();
}

bool SetProgramAside(ProgramAside *old)
{
    LineTable *table = nullptr;
    LineEntry *closing = nullptr;
    if (bic->lineTable == nullptr || !make_table(&table, &closing))
        return false;
    *old = {bic->lineTable, bic->lineFirst, bic->lineEnd, bic->lineCount, bic->lineCapacity};
    bic->lineTable = table;
    bic->lineFirst = bic->lineEnd = closing;
    bic->lineCount = 1;
    ++lineTableGeneration;
    RunStateWorkspaceCleared();
    return true;
}

void KeepNewProgram(ProgramAside *old)
{
    if (old->table != nullptr)
        free_table(old->table, old->first, old->closing);
    *old = {};
}

void PutProgramBack(ProgramAside *old)
{
    if (old->table == nullptr)
        return;
    free_table(bic->lineTable, bic->lineFirst, bic->lineEnd);
    bic->lineTable = old->table;
    bic->lineFirst = old->first;
    bic->lineEnd = old->closing;
    bic->lineCount = old->count;
    bic->lineCapacity = old->capacity;
    *old = {};
    ++lineTableGeneration;
    RunStateWorkspaceCleared();
}

void TakeBackLinesFrom(int32_t from)
{
    if (bic->lineTable == nullptr)
        return;
    LineIndex &index = bic->lineTable->index;
    delete_range(index.lower_bound(from), std::prev(index.end()));
}

void SetChanged()
{
    bic->changed = 1;
    bic->singleStep = 0;
}

void ClearChanged()
{
    bic->changed = 0;
}

void DumpLineTable(const LineEntry *records, int32_t count)
{
    HeldWrite(&bic->out, nullptr, OnStop::Say, [&](Channel *, FILE *stream) {
        const LineEntry *entry = records;
        for (int32_t i = 0; i < count && entry != nullptr; ++i, entry = entry->next) {
            if (i % 10 == 0)
                std::fputc('\n', stream);
            std::fprintf(stream, "%7d", entry->lineNumber);
        }
        std::fputc('\n', stream);
        std::fflush(stream);
    });
}

int DefineLabels(int allowExisting)
{
    if (bic->lineTable == nullptr)
        return 0;
    for (const LineEntry *e = bic->lineFirst; e != bic->lineEnd; e = e->next) {
        if (e->label == nullptr)
            continue;
        if (e->label->op != OP_LABEL) {
            label_message("Error: Label is not a T_LABEL", 0, nullptr);
            return 1;
        }
        const char *name = e->label->args[0].text;
        Symbol *s = FindSymbol(name);
        if (s == nullptr) {
            s = CreateSymbol(name, 1);  // a label may not be mistaken for a special name
            s->value.type = T_LINENUM;
            s->value.v.integer = e->lineNumber;
        } else if (!allowExisting) {
            label_message("Error: Line %d, label name %s already in use\n", e->lineNumber, name);
            return 1;
        }
    }
    return 0;
}
