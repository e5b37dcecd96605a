// The symbol table: variables, arrays, labels, file channels and bound special symbols.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "basic/bic.h"
#include "basic/channel_io.h"
#include "basic/expr.h"
#include "basic/run_error.h"
#include "basic/symbol.h"
#include "basic/symbol_internal.h"
#include "basic/tree.h"
#include "core/err.h"
#include "basic/run.h"
#include "basic/workspace.h"
#include "core/serial_port.h"

namespace {

// Frees a symbol and what it owns; returns the status of a failed serial close, else 0, and the
// error number of a failed write on its file channel in write_error. Every symbol pointer cached
// in a tree is re-checked after this.
int32_t release_symbol(Symbol *symbol, int *write_error = nullptr)
{
    // The cached pointers must be dropped before the memory goes back: a tree that still trusted
    // its cached Symbol would read freed storage at its next use.
    InvalidateSymbolCache();
    int32_t status = 0;
    // A bound symbol gives up only its name and its Symbol record, because the value's storage
    // belongs to the console.
    if (!symbol->bound) {
        switch (symbol->value.type) {
        case T_STRING:
        case T_REAL_ARRAY1:
        case T_REAL_MAT2:
        case T_INT_ARRAY1:
        case T_INT_MAT2:
        case T_STRING_ARRAY1:
        case T_STRING_MAT2:
            std::free(symbol->value.v.ptr);
            break;
        case T_FILE:
            status = CloseChannel(&symbol->channel, write_error);
            break;
        default:
            break;
        }
    }
    // CreateSymbol made the name with strdup, so it goes back through free and not through
    // FreeString, which is for interned text.
    std::free(symbol->name);
    std::free(symbol);
    return status;
}

// RunError throws, so this may be called only when all freeing is finished; whatever follows the
// call is skipped.
[[noreturn]] void raise_close_failure(int32_t status)
{
    RunError(BE_SERIAL, "Error closing serial port: %s", err_name(status));
}

}  // namespace

// Does not look for an existing symbol of the same name. The new one goes to the head of its
// chain, so a duplicate would hide the older one from FindSymbol.
Symbol *CreateSymbol(const char *name, int special)
{
    // A dot is reserved for special names, so a program that uses an unbound name such as a.b gets
    // a fatal error here instead of a fresh variable.
    if (!special && std::strchr(name, '.') != nullptr)
        RunError(BE_FATAL, "Undefined special variable '%s'", name);
    auto *symbol = static_cast<Symbol *>(std::calloc(1, sizeof(Symbol)));
    char *copy = symbol != nullptr ? strdup(name) : nullptr;
    if (copy == nullptr) {
        std::free(symbol);
        RunError(BE_ALLOC, "Out of memory");
    }
    // The symbol is linked into its chain only after both allocations have succeeded, so a failure
    // above leaves the table untouched.
    symbol->name = copy;
    symbol->channel.port = CHANNEL_NO_PORT;
    Symbol **chain = &bic->symbols[SymbolHash(name)];
    symbol->next = *chain;
    *chain = symbol;
    return symbol;
}

Symbol *FindSymbol(const char *name)
{
    for (Symbol *s = bic->symbols[SymbolHash(name)]; s != nullptr; s = s->next) {
        if (std::strcmp(s->name, name) == 0)
            return s;
    }
    return nullptr;
}

Symbol *CreateVariableNamed(const char *name, uint32_t op)
{
    Symbol *symbol = CreateSymbol(name, 0);
    if (op == OP_ID) {
        symbol->value.type = T_REAL_VAR;
        symbol->value.v.real = 0.0;
    } else if (op == OP_INTID) {
        symbol->value.type = T_INT_VAR;
        symbol->value.v.integer = 0;
    } else {
        // One byte more than the capacity holds the terminating zero: 33 bytes for 32 characters.
        // The zero fill makes the text empty from the start.
        auto *buffer = static_cast<char *>(std::calloc(STRING_VAR_CAPACITY + 1, 1));
        if (buffer == nullptr) {
            // Leave no half-made variable behind.
            bic->symbols[SymbolHash(name)] = symbol->next;
            // CreateSymbol has just put the symbol at the head of its chain, so setting the head
            // to its successor takes it out before it is freed.
            release_symbol(symbol);
            RunError(BE_ALLOC, "Out of memory");
        }
        symbol->value.type = T_STRING;
        symbol->value.v.text = buffer;
        symbol->value.length = STRING_VAR_CAPACITY;
    }
    return symbol;
}

void ClearSymbols(int all)
{
    int32_t failure = 0;
    int write_failure = 0;
    std::string write_failure_id;
    for (Symbol *&chain : bic->symbols) {
        Symbol **link = &chain;
        // link is the address of the pointer that leads to the current symbol, so removal works
        // alike at the head and in the middle. With a chain A (bound), B, C and all = 0, link
        // moves on to A's next field, and B and then C are unlinked there.
        while (*link != nullptr) {
            Symbol *symbol = *link;
            if (!all && symbol->bound) {
                link = &symbol->next;
                continue;
            }
            *link = symbol->next;
            // Copied now because release_symbol frees the name, while the report below still needs
            // it.
            const std::string name = symbol->value.type == T_FILE ? symbol->name : "";
            int write_error = 0;
            int32_t status = release_symbol(symbol, &write_error);
            if (failure == 0)
                failure = status;
            if (write_failure == 0 && write_error != 0) {
                write_failure = write_error;
                write_failure_id = name;
            }
        }
    }
    // Every symbol is gone before a failed close is reported.
    if (failure != 0)
        raise_close_failure(failure);
    // A failed serial close has already thrown above, so a write failure is reported only when no
    // close failed. Of several failures of one kind the first met is kept.
    if (write_failure != 0)
        RunError(BE_OPEN, "Cannot write to File ID '%s': %s", write_failure_id.c_str(), std::strerror(write_failure));
}

void ClearVariables()
{
    ClearSymbols(0);
}

// Does not take the symbol off its hash chain: it must be unlinked beforehand, or FindSymbol would
// walk into freed memory.
void FreeSymbol(Symbol *symbol)
{
    int32_t status = release_symbol(symbol);
    if (status != 0)
        raise_close_failure(status);
}

Symbol *CreateVariable(const TreeNode *identifier)
{
    return CreateVariableNamed(identifier->args[0].text, identifier->op);
}
