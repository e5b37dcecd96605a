// Interned strings: one shared, reference-counted copy of every name and literal of the parse trees.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "basic/bic.h"
#include "basic/run_error.h"
#include "basic/symbol.h"

namespace {

char *entry_text(InternEntry *entry)
{
    return reinterpret_cast<char *>(entry + 1);
}

// Custom print formats are dropped whenever a string is released, so that
// printing falls back to its defaults.
void discard_print_formats()
{
    std::free(bic->ofmti);
    bic->ofmti = nullptr;
    std::free(bic->ofmtr);
    bic->ofmtr = nullptr;
}

InternEntry *find_entry(const char *text, InternEntry ***link_out)
{
    InternEntry **link = &bic->interned[SymbolHash(text)];
    for (; *link != nullptr; link = &(*link)->next) {
        if (std::strcmp((*link)->text, text) == 0) {
            if (link_out != nullptr)
                *link_out = link;
            return *link;
        }
    }
    return nullptr;
}

}  // namespace

uint32_t SymbolHash(const char *text)
{
    uint32_t h = 0;  // unsigned arithmetic: the wrap of the 32-bit sum is intended
    for (const char *p = text; *p != '\0'; ++p)
        h = 2u * h + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
    int32_t signed_h = static_cast<int32_t>(h);
    uint32_t magnitude = signed_h < 0 ? 0u - h : h;
    return magnitude % static_cast<uint32_t>(SYMBOL_CHAINS);
}

char *InternString(const char *text)
{
    InternEntry *found = find_entry(text, nullptr);
    if (found != nullptr) {
        ++found->refs;
        return found->text;
    }
    size_t len = std::strlen(text);
    auto *entry = static_cast<InternEntry *>(std::malloc(sizeof(InternEntry) + len + 1));
    if (entry == nullptr)
        RunError(BE_ABORT, "Out of memory");
    entry->text = entry_text(entry);
    std::memcpy(entry->text, text, len + 1);
    entry->refs = 1;
    InternEntry **chain = &bic->interned[SymbolHash(text)];
    entry->next = *chain;
    *chain = entry;
    return entry->text;
}

void FreeString(const char *text)
{
    if (text == nullptr) {
        std::fprintf(stderr, "FreeString NULL\n");
        return;
    }
    // The entry holding this very text, found by identity.
    for (InternEntry **link = &bic->interned[SymbolHash(text)]; *link != nullptr; link = &(*link)->next) {
        InternEntry *entry = *link;
        if (entry->text != text)
            continue;
        if (--entry->refs < 1) {
            *link = entry->next;
            std::free(entry);
        }
        break;
    }
    discard_print_formats();
}

void FreeStringTable()
{
    for (InternEntry *&chain : bic->interned) {
        while (chain != nullptr) {
            InternEntry *next = chain->next;
            std::free(chain);
            chain = next;
        }
    }
}

int32_t InternRefCount(const char *text)
{
    InternEntry *entry = find_entry(text, nullptr);
    return entry != nullptr ? entry->refs : 0;
}
