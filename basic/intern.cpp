// Interned strings: one shared, reference-counted copy of every name and literal of the parse trees.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "basic/bic.h"
#include "basic/held_write.h"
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

// The chain of a text. The symbol table's rule (twice the sum plus the byte) keeps only the last
// few dozen bytes and spreads digits over a handful of chains: a program of numbered literals
// ("line 1" ... "line 100000") would put them all on a few chains and make every lookup walk them.
// The texts are spread by FNV-1a with a final mix, over a power-of-two count of chains.
uint32_t text_hash(const char *text)
{
    uint32_t h = 2166136261u;
    for (const char *p = text; *p != '\0'; ++p) {
        h ^= static_cast<unsigned char>(*p);
        h *= 16777619u;
    }
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    return h;
}

InternEntry **chain_of(const char *text)
{
    return &bic->interned[text_hash(text) & (bic->internChains - 1)];
}

// Doubles the chains once the table holds more texts than chains. A table that cannot grow stays
// as it is: lookups are longer, never wrong.
void grow_table()
{
    if (bic->interned != nullptr && bic->internCount < bic->internChains)
        return;
    const uint32_t chains = bic->interned == nullptr ? INTERN_CHAINS : bic->internChains * 2;
    if (chains == 0 || chains > (1u << 30))
        return;
    auto **grown = static_cast<InternEntry **>(std::calloc(chains, sizeof(InternEntry *)));
    if (grown == nullptr) {
        if (bic->interned == nullptr)
            throw std::bad_alloc();   // as every allocation a line or a statement cannot have
        return;
    }
    for (uint32_t i = 0; i < bic->internChains && bic->interned != nullptr; ++i) {
        InternEntry *entry = bic->interned[i];
        while (entry != nullptr) {
            InternEntry *next = entry->next;
            InternEntry **chain = &grown[text_hash(entry->text) & (chains - 1)];
            entry->next = *chain;
            *chain = entry;
            entry = next;
        }
    }
    std::free(bic->interned);
    bic->interned = grown;
    bic->internChains = chains;
}

InternEntry *find_entry(const char *text)
{
    if (bic->interned == nullptr)
        return nullptr;
    for (InternEntry *entry = *chain_of(text); entry != nullptr; entry = entry->next) {
        if (std::strcmp(entry->text, text) == 0)
            return entry;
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
    InternEntry *found = find_entry(text);
    if (found != nullptr) {
        ++found->refs;
        return found->text;
    }
    grow_table();
    size_t len = std::strlen(text);
    auto *entry = static_cast<InternEntry *>(std::malloc(sizeof(InternEntry) + len + 1));
    if (entry == nullptr)
        throw std::bad_alloc();
    entry->text = entry_text(entry);
    std::memcpy(entry->text, text, len + 1);
    entry->refs = 1;
    InternEntry **chain = chain_of(text);
    entry->next = *chain;
    *chain = entry;
    ++bic->internCount;
    return entry->text;
}

void FreeString(const char *text)
{
    if (text == nullptr) {
        HeldTrace("FreeString NULL\n");
        return;
    }
    // The entry holding this very text, found by identity: a text that was never interned (the
    // lexer's literal buffer) is left alone.
    if (bic->interned != nullptr) {
        for (InternEntry **link = chain_of(text); *link != nullptr; link = &(*link)->next) {
            InternEntry *entry = *link;
            if (entry->text != text)
                continue;
            if (--entry->refs < 1) {
                *link = entry->next;
                std::free(entry);
                --bic->internCount;
            }
            break;
        }
    }
    discard_print_formats();
}

void FreeStringTable()
{
    for (uint32_t i = 0; i < bic->internChains && bic->interned != nullptr; ++i) {
        InternEntry *chain = bic->interned[i];
        while (chain != nullptr) {
            InternEntry *next = chain->next;
            std::free(chain);
            chain = next;
        }
    }
    std::free(bic->interned);
    bic->interned = nullptr;
    bic->internChains = 0;
    bic->internCount = 0;
}

int32_t InternRefCount(const char *text)
{
    InternEntry *entry = find_entry(text);
    return entry != nullptr ? entry->refs : 0;
}

int32_t InternLongestChain()
{
    int32_t longest = 0;
    for (uint32_t i = 0; i < bic->internChains && bic->interned != nullptr; ++i) {
        int32_t length = 0;
        for (const InternEntry *entry = bic->interned[i]; entry != nullptr; entry = entry->next)
            ++length;
        if (length > longest)
            longest = length;
    }
    return longest;
}
