// Folder listings in a fixed order ("." and "..", then by name).
#include "core/dir_list.h"

#include "core/hooks.h"
#include "platform/files.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Its d_name is borrowed from the listing's node, not copied, so a name taken from this record is
// valid only until u_dir_close frees that listing.
u_dir_entry_t entry_record;

}  // namespace

void u_dir_close(u_dir_t *listing)
{
    if (!listing)
        return;
    u_dir_node_t *node = listing->first;
    while (node) {
        // The link has to be read before the node holding it is freed.
        u_dir_node_t *next = node->next;
        u_free_hook(node->name);
        u_free_hook(node);
        node = next;
    }
    u_free_hook(listing);
}

u_dir_t *u_dir_scan(const char *folder)
{
    if (!folder || !*folder)
        return nullptr;
    std::string path = folder;
    for (char &c : path)
        if (c == '\\')
            c = '/';
    // The backslashes are already slashes here, so "data\" has become "data/" and is cut to
    // "data". The size test keeps "/" whole, which would otherwise end up empty.
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (!pl_is_dir(path.c_str()))
        return nullptr;
    std::vector<std::string> names;
    if (!pl_list_dir(path.c_str(), names))
        return nullptr;
    auto *listing = static_cast<u_dir_t *>(u_calloc_hook(1, sizeof(u_dir_t)));
    if (!listing)
        return nullptr;
    // tail is the address of the link to fill next: first the head, then the last node's next.
    // Names so keep the order pl_list_dir gave, and the zeroed nodes leave the chain ended by null
    // at every step, which lets u_dir_close free a half-built listing.
    u_dir_node_t **tail = &listing->first;
    for (const std::string &name : names) {
        auto *node = static_cast<u_dir_node_t *>(u_calloc_hook(1, sizeof(u_dir_node_t)));
        char *copy = static_cast<char *>(u_malloc_hook(name.size() + 1));
        if (!node || !copy) {
            u_free_hook(node);
            u_free_hook(copy);
            u_dir_close(listing);
            return nullptr;
        }
        std::memcpy(copy, name.c_str(), name.size() + 1);
        node->name = copy;
        *tail = node;
        tail = &node->next;
    }
    listing->current = listing->first;
    listing->pos = 0;
    return listing;
}

u_dir_entry_t *u_dir_next(u_dir_t *listing)
{
    if (!listing || !listing->current)
        return nullptr;
    u_dir_node_t *node = listing->current;
    uint32_t len = uint32_t(std::strlen(node->name));
    entry_record.d_ino = listing->pos + 1;
    entry_record.d_reclen = len;
    entry_record.d_namlen = len;
    entry_record.d_name = node->name;
    listing->current = node->next;
    ++listing->pos;
    return &entry_record;
}

void u_dir_seek(u_dir_t *listing, int64_t position)
{
    if (!listing || position < 0)
        return;
    u_dir_node_t *node = listing->first;
    uint32_t pos = 0;
    // Links only lead forward, so each seek counts from the first node. With three names and
    // position 5 it stops at null with pos 3, and u_dir_tell then gives 3, not 5.
    while (node && pos < position) {
        node = node->next;
        ++pos;
    }
    listing->current = node;
    listing->pos = pos;
}

uint32_t u_dir_tell(const u_dir_t *listing) { return listing ? listing->pos : 0; }
