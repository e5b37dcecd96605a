// Per-statement temporaries: the string temporary area and the double and integer buffers.
#include <cstdlib>
#include <cstring>

#include "basic/bic.h"
#include "basic/run_error.h"
#include "basic/value.h"
#include "platform/memory.h"

namespace {

// Moves the cursor past the text at it and returns the new offset.
int32_t advance_cursor()
{
    int32_t pos = bic->stringTempPos;
    size_t room = STRING_TEMP_SIZE - static_cast<size_t>(pos);
    size_t len = strnlen(bic->stringTemp + pos, room);
    if (len >= room)  // no terminating zero left in the area: it is used up
        RunError(BE_FATAL, "Too much string temporary space used.");
    return pos + static_cast<int32_t>(len) + 1;
}

// Where StringTempLen puts a text of count characters, raising what it raises when there is no room.
int32_t room_for(int32_t count)
{
    int32_t pos = advance_cursor();
    if (count < 0 || !(static_cast<int64_t>(pos) + count + 1 < STRING_TEMP_SIZE))
        RunError(BE_FATAL, "Too much string temporary space used.");
    return pos;
}

}  // namespace

char *StringTemp()
{
    int32_t pos = advance_cursor();
    if (!(static_cast<int64_t>(pos) + STRING_TEMP_TEXT < STRING_TEMP_SIZE))
        RunError(BE_FATAL, "Too much string temporary space used.");
    bic->stringTempPos = pos;
    bic->stringTemp[pos] = '\0';
    return bic->stringTemp + pos;
}

char *StringTempLen(int32_t count)
{
    const int32_t pos = room_for(count);
    bic->stringTempPos = pos;
    bic->stringTemp[pos] = '\0';
    return bic->stringTemp + pos;
}

void StringTempRoom(int32_t count)
{
    room_for(count);
}

double *DoubleTemp(int64_t count)
{
    if (bic->doubleTemp != nullptr)
        RunError(BE_ABORT, "DoubleTemp called twice.");
    if (count < 1)
        count = 1;
    if (static_cast<uint64_t>(count) > SIZE_MAX / sizeof(double))
        RunError(BE_ALLOC, "Out of memory");
    const size_t bytes = static_cast<size_t>(count) * sizeof(double);
    bic->doubleTemp = static_cast<double *>(std::malloc(bytes));
    if (bic->doubleTemp == nullptr)
        RunError(BE_ALLOC, "Out of memory");
    // A large temporary is fresh memory that the statement fills at once (a product's result, which
    // then becomes its array's storage): huge pages take a fault every 2 MiB instead of every 4 KiB.
    pl_advise_huge_pages(bic->doubleTemp, bytes);
    return bic->doubleTemp;
}

void FreeDoubleTemp(double *buffer)
{
    if (buffer == nullptr || buffer != bic->doubleTemp)
        RunError(BE_ABORT, "FreeDoubleTemp: invalid pointer.");
    std::free(bic->doubleTemp);
    bic->doubleTemp = nullptr;
}

double *KeepDoubleTemp(double *buffer)
{
    if (buffer == nullptr || buffer != bic->doubleTemp)
        RunError(BE_ABORT, "KeepDoubleTemp: invalid pointer.");
    bic->doubleTemp = nullptr;
    return buffer;
}

int32_t *IntTemp(int64_t count)
{
    if (bic->intTemp != nullptr)
        RunError(BE_ABORT, "IntTemp called twice.");
    if (count < 1)
        count = 1;
    if (static_cast<uint64_t>(count) > SIZE_MAX / sizeof(int32_t))
        RunError(BE_ALLOC, "Out of memory");
    bic->intTemp = static_cast<int32_t *>(std::malloc(static_cast<size_t>(count) * sizeof(int32_t)));
    if (bic->intTemp == nullptr)
        RunError(BE_ALLOC, "Out of memory");
    return bic->intTemp;
}

void FreeIntTemp(int32_t *buffer)
{
    if (buffer == nullptr || buffer != bic->intTemp)
        RunError(BE_ABORT, "FreeIntTemp: invalid pointer.");
    std::free(bic->intTemp);
    bic->intTemp = nullptr;
}

void ResetTemporaries()
{
    bic->stringTempPos = 0;
    bic->stringTemp[0] = '\0';
    std::free(bic->doubleTemp);
    bic->doubleTemp = nullptr;
    std::free(bic->intTemp);
    bic->intTemp = nullptr;
}
