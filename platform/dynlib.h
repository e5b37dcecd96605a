// Run-time loading of the outside libraries: "Name.dll" becomes "libName.so", looked up beside the
// program first (a copy there that does not load is the failure), then by the loader's normal search.
#pragma once

#include <string>

// The Linux file name for a library name: "Name.dll" (any case of the extension) -> "libName.so",
// keeping a folder part; a name that already names a shared object ("x.so", "x.so.1") or has no
// ".dll" extension is kept as it is.
std::string pl_dl_file_name(const char *name);
// Loads the library; null when it cannot be loaded (pl_dl_error tells why).
void *pl_dl_open(const char *name);
// A library that is already loaded into this process (by its file name or its shared-object name),
// without loading anything: a handle that keeps it loaded until pl_dl_close, or null.
void *pl_dl_open_loaded(const char *name);
// The folder (without a final '/') of the shared object or program holding an address of code or
// data, so that a library can load its companions from beside itself; "" when it is not known.
std::string pl_dl_folder_of(const void *address);
// The address of an exported symbol, or null.
void *pl_dl_symbol(void *lib, const char *symbol);
void pl_dl_close(void *lib);
// The loader's message for the last failure on this thread (empty when none; its first 1023 characters),
// in the thread's own storage until its next load: saying it takes no memory.
const char *pl_dl_error();
