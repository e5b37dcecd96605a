// The installation's directories (install, configuration, ramps), the default calibration file
// name, and the one rule by which the library finds a named file.
#pragma once

#include <cstdint>

// Each directory is worked out at the first call and kept for the process; null when there is none.
// Install: $WX_INSTALL_DIR when set (taken as it is; an empty value means none), else derived from
// the program's path: the folder above the program's folder ("/opt/tinkra/bin/tinkra" gives
// "/opt/tinkra"; a program in a first-level folder or in "/" gives "/"), printed as
// "Install directory: %s\n".
const char *u_get_install_dir();
// $WX_CONFIG_DIR when set; else "<install>/cfg" when that folder exists, else the install directory.
const char *u_get_config_dir();
// $WX_RAMPS_DIR when set (not tested); else "<config>/ramps", created (one level) when missing.
const char *u_get_ramps_dir();
// "<computer name>.<digit>", built once at the first call with that call's digit.
const char *u_get_default_cal_name(int digit);

// Finds an existing regular file: an absolute name ("/...", "./...", or the Windows forms "\...",
// ".\...", "C:...") as it stands; a relative one in the current directory, then in the configuration
// directory. Backslashes are read as slashes. *path receives a text owned by the lookup, valid until
// the next lookup. 0; ERR_CANT_READ_FILE when no attempt found it; ERR_CANT_OPEN_FILE for a relative
// name not in the current directory while there is no configuration directory; ERR_NO_MEM.
// A null or empty name gives 0 and a null path.
int32_t u_find_file(const char *name, char **path);
// True when the path names an existing regular file; a text that begins with the UTF-16 byte-order
// code (0xFEFF or 0xFFFE, little-endian) holds a little-endian UTF-16 path after it.
bool u_is_regular_file(const char *path);
// Whether this computer has a system calibration file (the default name with digit 1, found by
// u_find_file): count 1 and index 0 and 0, or count 0, index -1 and the lookup's status.
int32_t si_get_num_systems(int32_t *count, int32_t *index);

// Forgets the directories and the default calibration name worked out so far, so that the next
// call works them out again. For tests only: the library itself never changes them.
void u_dirs_forget();
