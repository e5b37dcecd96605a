// Building a system's ramp list: from the ramp configuration file or the ramps directory, the values
// derived for each entry, the order, and the reconciliation with the board's slots.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "config/sb_predicates.h"
#include "config/si_enums.h"
#include "config/si_subrec.h"
#include "core/dir_list.h"
#include "core/dirs.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/no_mem.h"
#include "hw/serial_board/qb_cmds.h"
#include "instrument/ramps/rr_derive.h"
#include "instrument/ramps/rr_file.h"
#include "instrument/ramps/rr_registry.h"
#include "instrument/ramps/rr_slots.h"
#include "instrument/ramps/rr_whole.h"

// Rebuilds a system's ramp list in stages: build collects entries in a Build, either from files
// named for the system's ids or line by line from a configuration, then derives their values,
// copies them into one allocated list and settles the board's slots. The points of an entry belong
// to Build until that copy and to the list afterwards. A bad file or line costs only its own
// entry, whereas a failed derivation ends the whole build. The old list is freed early on, so a
// failure between that and the copy leaves the system with no ramps.
const char RR_KEEP_LOADED_VAR[] = "KEEP_RAMPS_LOADED_IN_INSTR";

namespace {

// For these system types build refuses a record without PIFOC data, and does so before the old
// list is freed.
bool needs_pifoc(int32_t system_type)
{
    switch (system_type) {
    case 5: case 7: case 11: case 13: case 20: case 22: case 28: case 31: case 34:
        return true;
    default:
        return false;
    }
}

// The entries under construction (at most RR_MAX_RAMPS, never moved) and the counts printed at the end.
struct Build {
    sysInfo *si;
    const char *dir;
    // -1 in either id means that the system has no such device; ids parsed from file names are not
    // negative, so they cannot match it.
    int32_t pifoc_id;
    int32_t pzt_id;
    bool pi_scanner;
    // Allocated at full size at once, because take_line keeps a pointer to the base entry while
    // later entries are filled.
    std::vector<rampInfo> entries = std::vector<rampInfo>(RR_MAX_RAMPS);
    // Also the index of the entry being filled: an entry is kept by raising n, and one that is not
    // kept is overwritten by the next.
    int32_t n = 0;
    int32_t loaded = 0;
    int32_t derived = 0;

    // Frees the points of entries on any early return. After a successful build the pointers have
    // been nulled, so the published points survive.
    ~Build()
    {
        for (rampInfo &e : entries)
            u_free_hook(e.data);
    }
    // Hands out the entry at n without counting it. Points left there by a rejected line are freed
    // before the memset would lose their address. The caller must make sure that n is below
    // RR_MAX_RAMPS.
    rampInfo &next()
    {
        rampInfo &e = entries[n];
        u_free_hook(e.data);
        std::memset(static_cast<void *>(&e), 0, sizeof e);
        return e;
    }
    void drop(rampInfo &e)
    {
        // The pointer is nulled because next() or the destructor will free the same entry again.
        u_free_hook(e.data);
        e.data = nullptr;
    }
};

void set_name(rampInfo &e, const std::string &name)
{
    // A name longer than the field is cut off and still terminated.
    std::snprintf(e.fileName, sizeof e.fileName, "%s", name.c_str());
}

// A directory entry named for one of the ids: "<anything>.<one character><decimal id>".
bool named_for_ids(const char *name, int32_t pifoc_id, int32_t pzt_id)
{
    if (name[0] == '.')
        return false;
    const char *dot = std::strrchr(name, '.');
    if (dot == nullptr || dot[1] == '\0' || dot[2] == '\0')
        return false;
    // Skips the dot and the one character after it: "d100s20c50.n12" leaves "12", which matches an
    // id of 12.
    const char *digits = dot + 2;
    int64_t value = 0;
    for (const char *p = digits; *p != '\0'; ++p) {
        // A thirteenth digit is refused, which keeps value far inside the 64-bit range.
        if (*p < '0' || *p > '9' || p - digits >= 12)
            return false;
        value = value * 10 + (*p - '0');
    }
    return value == pifoc_id || value == pzt_id;
}

// Names are collected first and the files read once the listing is closed. The limit counts
// matching names, so a file that later fails to load has still used up one of the places.
int32_t scan_directory(Build &b)
{
    u_dir_t *listing = u_dir_scan(b.dir);
    if (listing == nullptr)
        return ERR_NO_RAMP_INFO;
    u_print_hook("Checking all files in ramp directory\n");
    u_dir_seek(listing, 2);
    std::vector<std::string> names;
    while (u_dir_entry_t *entry = u_dir_next(listing)) {
        // Tested before the name is looked at, so once the limit is reached the warning comes with
        // the next directory entry, whether or not it is a ramp.
        if (static_cast<int32_t>(names.size()) >= RR_MAX_RAMPS) {
            u_print_hook("Warning: too many ramp files (limit is %d), some files ignored\n", RR_MAX_RAMPS);
            break;
        }
        if (named_for_ids(entry->d_name, b.pifoc_id, b.pzt_id))
            names.emplace_back(entry->d_name);
    }
    u_dir_close(listing);

    for (const std::string &name : names) {
        rampInfo &e = b.next();
        std::string path = rr_ramp_path(b.dir, name.c_str());
        int32_t status = rr_read_ramp_file(path.c_str(), &e.rh, &e.data);
        if (status != 0) {
            u_print_hook("Error reading ramp data file \"%s\": %s\n", name.c_str(), err_name(status));
            b.drop(e);
            continue;
        }
        if (rr_check_ramp_compat(&e.rh, name.c_str(), b.si->instrBdType, b.pifoc_id, b.pzt_id) != 0) {
            b.drop(e);
            continue;
        }
        set_name(e, name);
        u_print_hook("Loaded ramp file \"%s\"\n", name.c_str());
        // IDs run from 1 in load order without gaps, as rejected files do not raise n. The later
        // sort moves entries but leaves their IDs alone.
        e.rh.rampID = b.n + 1;
        ++b.n;
        ++b.loaded;
        if (b.n >= RR_MAX_RAMPS)
            break;
    }
    return 0;
}

// One line of the configuration file; the entry is kept only when the line is good.
void take_line(Build &b, const rr_ramp_spec_t &line, int32_t number, rampInfo *&base)
{
    // The returns before a read or derivation need no drop(), because the fresh entry has no
    // points yet. base is the entry that following "+" lines derive from.
    rampInfo &e = b.next();
    const int32_t type = line.rampType;
    if (rr_is_scan_type(type) && b.pifoc_id == -1) {
        u_print_hook("Ramp config error: ramp %d can only be used with a PIFOC\n", number);
        return;
    }
    if (!rr_is_scan_type(type) && type != RAMP_PMI) {
        u_print_hook("Ramp config error: ramp %d is of unknown type %d\n", number, type);
        return;
    }
    if (type == RAMP_PMI && b.pzt_id == -1) {
        u_print_hook("Ramp config error: ramp %d can only be used with a PZT\n", number);
        return;
    }

    if (std::strstr(line.fileName, "extprofile") != nullptr) {
        if (!b.pi_scanner) {
            u_print_hook("Ramp config error: ramp %d \"%s\" is invalid for this instrument\n", number, line.fileName);
            return;
        }
        char message[RR_MESSAGE_SIZE] = "";
        // Fills the entry in place; its name, ID and hide flag stay as this call leaves them,
        // unlike in the branches below.
        if (!rr_make_extprofile_ramp(b.si, &line, &e, message)) {
            u_print_hook("Ramp config error: ramp %d: %s\n", number, message);
            return;
        }
        u_print_hook("Loaded ramp file \"%s\"\n", line.fileName);
        base = &e;
        ++b.n;
        ++b.loaded;
        return;
    }

    // base is not changed here, so several "+" lines in a row all derive from the same loaded
    // entry and not from each other.
    if (line.fileName[0] == '+') {
        if (base == nullptr) {
            u_print_hook("Ramp config error: no loaded ramp data from which to derive config ramp %d\n", number);
            return;
        }
        if (rr_derive_ramp(base, &e, &line) != 0) {
            u_print_hook("Ramp config error: cannot derive config ramp %d from ramp data file \"%s\"\n", number,
                         base->fileName);
            b.drop(e);
            return;
        }
        set_name(e, std::string("+") + base->fileName);
        e.rh.rampID = b.n + 1;
        e.hide = line.hide;
        ++b.n;
        ++b.derived;
        return;
    }

    std::string name = line.fileName;
    // A trailing '*' stands for the system's own id: "d100s20c50.n*" with PIFOC id 12 opens
    // "d100s20c50.n12". A PMI line takes the PZT id instead.
    if (!name.empty() && name.back() == '*') {
        name.pop_back();
        name += std::to_string(type == RAMP_PMI ? b.pzt_id : b.pifoc_id);
    }
    // Cleared before the read so that, if this file fails, the "+" lines after it are rejected
    // instead of being derived from an earlier, unrelated file.
    base = nullptr;
    std::string path = rr_ramp_path(b.dir, name.c_str());
    int32_t status = rr_read_ramp_file(path.c_str(), &e.rh, &e.data);
    if (status != 0) {
        u_print_hook("Ramp config error reading ramp data file \"%s\": %s\n", name.c_str(), err_name(status));
        b.drop(e);
        return;
    }
    if (rr_check_ramp_compat(&e.rh, name.c_str(), b.si->instrBdType, b.pifoc_id, b.pzt_id) != 0) {
        b.drop(e);
        return;
    }
    // Compared after the compatibility check, since that check may fill in the fringes per frame
    // and take over the id in the header.
    if (rr_compare_ramp_spec(&line, &e) != 0) {
        u_print_hook("Ramp config error: values not consistent with ramp data file \"%s\"\n", name.c_str());
        b.drop(e);
        return;
    }
    // The name is stored as the line gives it, with any '*', so a saved configuration is not tied
    // to this system's id.
    set_name(e, line.fileName);
    u_print_hook("Loaded ramp file \"%s\"\n", name.c_str());
    e.rh.rampID = b.n + 1;
    e.hide = line.hide;
    base = &e;
    ++b.n;
    ++b.loaded;
}

int32_t read_configuration(Build &b, const std::string &path)
{
    u_print_hook("Reading ramp config file \"%s\"\n", b.si->rampConfig);
    rr_ramp_spec_t *lines = nullptr;
    int32_t count = 0;
    int32_t status = rr_read_ramp_config(path.c_str(), &lines, &count);
    if (status != 0)
        return status;
    // The lines go however the build ends, also when it runs out of memory part-way.
    std::unique_ptr<rr_ramp_spec_t, void (*)(void *)> held(lines, u_free_hook);
    // A file without lines is an error, while lines that are all rejected still return 0 here;
    // build then finds n at 0 and reports the missing ramps.
    if (count == 0)
        return ERR_NO_RAMP_INFO;
    rampInfo *base = nullptr;
    // Counted from 1 because the number appears in the messages.
    for (int32_t i = 1; i <= count; ++i) {
        if (b.n >= RR_MAX_RAMPS) {
            u_print_hook("Ramp config warning: too many ramp config entries, ignoring entries %d to %d\n", i, count);
            break;
        }
        take_line(b, lines[i - 1], i, base);
    }
    b.si->usedRampConfig = 1;
    return 0;
}

// Duration, gain, usable scan length, offset-crossing time and direction of each entry.
int32_t derive_values(Build &b, int32_t counts[3])
{
    sysInfo *si = b.si;
    for (int32_t i = 0; i < b.n; ++i) {
        rampInfo &e = b.entries[i];
        const rr_ramp_hdr_t &rh = e.rh;
        // With a PI scanner the slot is kept as the entry was made; otherwise nothing counts as
        // loaded yet.
        if (!b.pi_scanner)
            e.slot = RAMP_SLOT_NONE;
        // Points over a clock in kHz give milliseconds: 1000 points at 10 kHz last 100 ms. On HVT
        // and TRU boards an updateRate of 3 stretches that to 400 ms. The result is rounded and is
        // at least 1.
        double ms = static_cast<double>(rh.nPoints) / rh.sampleClkFreq;
        if (rh.instrBdType == IB_HVT || rh.instrBdType == IB_TRU)
            ms *= static_cast<double>(rh.updateRate) + 1.0;
        e.rampDuration = std::max<int32_t>(1, rr_whole(std::floor(ms + 0.5)));
        if (!rr_is_scan_type(rh.rampType)) {
            // A default gain outside 1 to RR_MAX_GAIN is replaced, so derived entries carry a
            // usable gain whatever the file holds.
            e.rampGain = rh.rampGainDflt >= 1 && rh.rampGainDflt <= RR_MAX_GAIN ? rh.rampGainDflt : RR_DEFAULT_GAIN;
            // A PMI ramp has no scan length; 5 buckets give 0.05, which makes the later sort order
            // PMI entries by bucket count.
            e.usrScanLen = rh.nBuckets / 100.0;
            ++counts[2];
            // The offset-crossing calculation rejects PMI entries, so they must leave the loop
            // before it.
            continue;
        }
        const bool tfx = si->instrBdType == IB_TFX;
        const double scan = tfx ? 2.0 * rh.scanLen : rh.scanLen;
        const double slope = tfx ? 2.0 * rh.rampSlope : rh.rampSlope;
        // SWLI gives up 64 slopes of its scan: length 100 and slope 72 leave 100 - 4.608 = 95.392.
        // On a TFX board both values are doubled first, which gives 190.784.
        e.usrScanLen = rh.rampType == RAMP_SWLI ? scan - 64.0 * slope / 1000.0 : scan;

        int32_t status;
        // Boards other than CAN get their clock from updateRate: 65136 gives 4000 / 400 = 10 kHz.
        // CAN systems with a nonzero pifocType use the middle of the scan instead of an offset
        // crossing.
        if (si->instrBdType != IB_CAN)
            status = rr_calc_time_til_offset_crossing(&e, 4000.0 / (65536.0 - rh.updateRate));
        else if (si->pifocInfo != nullptr && si->pifocInfo->pifocType != 0)
            status = rr_calc_time_til_mid_scan(&e, rh.sampleClkFreq);
        else
            status = rr_calc_time_til_offset_crossing(&e, rh.sampleClkFreq);
        if (status != 0) {
            u_print_hook("rr_calc_time_til_offset_crossing failed: %s\n", err_name(status));
            return status;
        }
        e.scanDir = rr_get_scan_dir(si, rh.rampDir);
        // A time of 0.5 s, slope 72 and rate 100 give 3.6; scan direction 2 turns it into -3.6.
        e.offsetCrossDist = e.offsetCrossTime * rh.rampSlope * rh.cameraRate / 1000.0;
        if (e.scanDir == 2)
            e.offsetCrossDist = -e.offsetCrossDist;
        ++counts[rh.rampType == RAMP_SWLI ? 0 : 1];
    }
    return 0;
}

// The board's slots brought into line with the new list.
int32_t reconcile_slots(sysInfo *si, bool keep, bool pi_scanner)
{
    if (si->instrBdType == IB_DUNLIN)
        return 0;
    if (si->instrBdType == IB_CAN) {
        if (!pi_scanner)
            for (int32_t i = 0; i < si->nRamps; ++i)
                si->rampInfo[i].slot = RAMP_SLOT_NONE;
        return 0;
    }
    // build has already marked all slots empty in the record, so deleting them on the board brings
    // the two into agreement.
    if (!keep) {
        for (int32_t s = 0; s < RR_RECONCILED_SLOTS; ++s) {
            int32_t status = rr_ramp_delete(si, s);
            if (status != 0) {
                u_print_hook("rr_ramp_delete failed: %s\n", err_name(status));
                return status;
            }
        }
        return 0;
    }
    // Filled beforehand so that a slot the request does not write reads as empty.
    uint8_t ids[QB_RAMP_SLOTS];
    std::memset(ids, RAMP_SLOT_NONE, sizeof ids);
    int32_t status = qb_ramp_request(si, ids);
    if (status != 0) {
        u_print_hook("qb_ramp_request failed: %s\n", err_name(status));
        return status;
    }
    std::memcpy(si->loadedRamps, ids, sizeof ids);
    for (int32_t s = 0; s < RR_RECONCILED_SLOTS; ++s) {
        if (si->loadedRamps[s] == RAMP_SLOT_NONE)
            continue;
        // Slots are matched by ID alone, and IDs follow load order, so keeping loaded ramps
        // presupposes that the files or lines and their order are unchanged since they were
        // loaded.
        bool held = false;
        for (int32_t i = 0; i < si->nRamps && !held; ++i)
            held = si->rampInfo[i].fileName[0] != '\0' && si->rampInfo[i].rh.rampID == si->loadedRamps[s];
        if (held)
            continue;
        status = rr_ramp_delete(si, s);
        if (status != 0) {
            u_print_hook("rr_ramp_delete failed: %s\n", err_name(status));
            return status;
        }
        // The delete call changes only the board, so the record is cleared here; otherwise the
        // next loop could match a slot that is now empty.
        si->loadedRamps[s] = RAMP_SLOT_NONE;
    }
    for (int32_t i = 0; i < si->nRamps; ++i) {
        rampInfo &e = si->rampInfo[i];
        e.slot = RAMP_SLOT_NONE;
        for (int32_t s = 0; s < RR_RECONCILED_SLOTS; ++s) {
            if (si->loadedRamps[s] != RAMP_SLOT_NONE && si->loadedRamps[s] == e.rh.rampID) {
                e.slot = static_cast<uint8_t>(s);
                u_print_hook("Ramp ID %d already loaded in instr\n", e.rh.rampID);
                break;
            }
        }
    }
    return 0;
}

// The checks up to the call of rr_free_ramp_list leave the old list as it was. Later failures
// leave none, except a failure in reconcile_slots, which is returned with the new list already in
// place.
int32_t build(sysInfo *si)
{
    if (si == nullptr || si->exists == 0)
        return ERR_SYS_INFO_NOT_AVAIL;
    if (needs_pifoc(si->systemType) && si->pifocInfo == nullptr)
        return ERR_WRONG_SYSTEM_TYPE;

    const int32_t pifoc_id = si->pifocInfo != nullptr ? si->pifocInfo->id : -1;
    // The Borel XR types have no PZT id; elsewhere the system serial serves as one.
    const int32_t pzt_id =
        si->systemType == SYSTEM_BOREL_XR || si->systemType == SYSTEM_BOREL_XR_ICO ? -1 : si->systemSerial;
    const bool pi_scanner = sb_inst_has_pi_scanner(si) != 0;

    // The selection outlives the rebuild; whoever binds the list checks it against the new one.
    const int32_t selected = si->rampIndex;
    rr_free_ramp_list(si);
    // Restored here because rr_free_ramp_list resets it to -1.
    si->rampIndex = selected;
    si->usedRampConfig = 0;
    std::memset(si->loadedRamps, RAMP_SLOT_NONE, sizeof si->loadedRamps);

    // Only the variable's presence counts; its value is not looked at.
    const bool keep = std::getenv(RR_KEEP_LOADED_VAR) != nullptr;
    if (keep)
        u_print_hook("Found env var %s\n", RR_KEEP_LOADED_VAR);
    const char *dir = u_get_ramps_dir();
    if (dir == nullptr)
        return ERR_NO_RAMP_INFO;
    u_print_hook("Ramp directory: %s\n", dir);

    Build b{si, dir, pifoc_id, pzt_id, pi_scanner};
    std::string config;
    if (si->rampConfig != nullptr && si->rampConfig[0] != '\0') {
        config = rr_ramp_path(dir, si->rampConfig);
        // A configuration that is not there falls back to scanning the directory, whereas one that
        // exists but cannot be read ends the build.
        if (!u_is_regular_file(config.c_str())) {
            u_print_hook("Cannot access ramp config file \"%s\"\n", si->rampConfig);
            config.clear();
        }
    }
    int32_t status = config.empty() ? scan_directory(b) : read_configuration(b, config);
    if (status != 0)
        return status;
    if (b.n == 0) {
        u_print_hook("No usable ramp data\n");
        return ERR_NO_RAMP_INFO;
    }

    int32_t counts[3] = {0, 0, 0};  // SWLI, BTW, PMI
    status = derive_values(b, counts);
    if (status != 0)
        return status;
    // Sorted before publication, as callers address ramps by list index. Entries of equal length
    // stay in load order.
    if (config.empty())
        std::stable_sort(b.entries.begin(), b.entries.begin() + b.n,
                         [](const rampInfo &x, const rampInfo &y) { return x.usrScanLen < y.usrScanLen; });

    // Taken from u_malloc_hook because rr_free_ramp_list returns it through u_free_hook.
    auto *list = static_cast<rampInfo *>(u_malloc_hook(static_cast<size_t>(b.n) * sizeof(rampInfo)));
    if (list == nullptr)
        return ERR_NO_MEM;
    for (int32_t i = 0; i < b.n; ++i) {
        list[i] = b.entries[i];
        b.entries[i].data = nullptr;  // the list owns the points now
    }
    si->rampInfo = list;
    si->nRamps = b.n;
    si->nPmiRamps = counts[2];
    u_print_hook("Ramp data sets:\n");
    u_print_hook("  %3d Total\n", b.n);
    u_print_hook("  %3d Loaded\n", b.loaded);
    u_print_hook("  %3d Derived\n", b.derived);
    u_print_hook("  %3d SWLI\n", counts[0]);
    u_print_hook("  %3d BTW\n", counts[1]);
    u_print_hook("  %3d PMI\n", counts[2]);
    return reconcile_slots(si, keep, pi_scanner);
}

}  // namespace

int32_t rr_get_ramp_info(sysInfo *si)
{
    // The list is published only once whole, so a build that runs out of memory leaves none.
    int32_t status = u_status_or_no_mem([si] { return build(si); });
    if (status != 0)
        u_print_hook("rr_get_ramp_info: %s\n", err_name(status));
    return status;
}

void rr_free_ramp_list(sysInfo *si)
{
    if (si == nullptr)
        return;
    // The points go before the list that holds their addresses. Each entry's pointer is freed, so
    // no two entries may share one block of points.
    for (int32_t i = 0; si->rampInfo != nullptr && i < si->nRamps; ++i)
        u_free_hook(si->rampInfo[i].data);
    u_free_hook(si->rampInfo);
    si->rampInfo = nullptr;
    si->nRamps = 0;
    si->nPmiRamps = 0;
    si->rampIndex = -1;
}
