// Folder listings: every entry name of a folder, "." and ".." first, the rest sorted by name,
// walked one entry at a time.
#pragma once

#include <cstdint>

struct u_dir_node_t {
    char *name;
    u_dir_node_t *next;
};

// A listing; free it with u_dir_close.
struct u_dir_t {
    uint32_t pos;              // position of the current entry (0 = first)
    u_dir_node_t *first;
    u_dir_node_t *current;     // null at the end
};

// The entry handed out by u_dir_next: one static record, overwritten by every call.
struct u_dir_entry_t {
    uint32_t d_ino;      // position + 1
    uint32_t d_reclen;   // name length
    uint32_t d_namlen;   // name length again
    char *d_name;
};

// Lists a folder (a trailing slash or backslash is ignored); null when it is no existing folder or
// memory runs out. Names are copied through the allocation hooks.
u_dir_t *u_dir_scan(const char *folder);
// The current entry, then advances; null at the end.
u_dir_entry_t *u_dir_next(u_dir_t *listing);
// Makes the entry at position (from 0) current, or the end when the listing is shorter; a negative
// position does nothing.
void u_dir_seek(u_dir_t *listing, int64_t position);
uint32_t u_dir_tell(const u_dir_t *listing);
void u_dir_close(u_dir_t *listing);
