// The ramp-list statements: choosing, loading and deleting instrument ramps, selecting and printing
// entries, reading a ramp file into the list and writing an entry to a file, and the ramp gain.
#include "console/statements/ramp_stmts.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "basic/bic.h"
#include "basic/run_error.h"
#include "basic/tree.h"
#include "config/si_enums.h"
#include "config/si_subrec.h"
#include "config/sysinfo.h"
#include "console/symbols/diag_records.h"
#include "console/startup/host_glue.h"
#include "console/system/inst_checks.h"
#include "console/statements/ramp_print.h"
#include "console/system/select_system.h"
#include "console/statements/stmt_args.h"
#include "console/symbols/symbol_bindings.h"
#include "core/dirs.h"
#include "core/err.h"
#include "core/hooks.h"
#include "instrument/camera/fg.h"
#include "instrument/ramps/ramp_records.h"
#include "instrument/ramps/rr_file.h"
#include "instrument/ramps/rr_slots.h"
#include "instrument/pifoc/xr_pifoc.h"

namespace {

// Carries out the BASIC statements that work on the instrument's ramp list. ExecRampStmt picks a
// handler by operator; each handler checks the system, evaluates its arguments, changes the shared
// record sip and raises failures through RunError or CheckLibError, neither of which hands back a
// status. Loading, selecting and reading all end in select_entry, which keeps the selected index
// and the bound symbols in step. Loading also fits the camera and scanner to the ramp before the
// ramp goes to the instrument. ExecRampGainStmt stands apart and relies on its caller having
// checked the selection.
constexpr double CAMERA_RATE_TOLERANCE = 0.1;

bool is_pmi(int32_t type)
{
    return type >= RAMP_PMI_MIN && type <= RAMP_PMI_MAX;
}

bool switchable_scanner(int32_t system)
{
    return system == SYSTEM_BOREL_VOVE || system == SYSTEM_BOREL_VOVE_ICO || system == SYSTEM_BOREL_DELTA;
}

// Sets an entry's file name; a name longer than the field is cut to fit.
void set_file_name(rampInfo &e, const std::string &name)
{
    std::snprintf(e.fileName, sizeof e.fileName, "%s", name.c_str());
}

// The index and the symbols bound to the entry must change together, so set rampIndex through here
// and not directly. The index is not checked; callers pass one they have already validated.
void select_entry(int32_t index)
{
    sip->rampIndex = index;
    BindRampSymbols(sip);
}

[[noreturn]] void no_ramp_info()
{
    RunError(BE_RANGE, "No ramp info");
}

void require_index(int32_t index)
{
    if (index < 0 || index >= sip->nRamps)
        RunError(BE_RANGE, "Ramp index %d is invalid", index);
}

// A camera selection whose rate suits the ramp: selection 0, then (when any may be used) the others.
void suit_camera_to(const rr_ramp_hdr_t &rh)
{
    // Rates within 0.1 of each other count as equal, so 50.05 suits a ramp made for 50 and nothing
    // is switched, while 60 does not.
    if (std::fabs(sip->cameraRate - rh.cameraRate) <= CAMERA_RATE_TOLERANCE)
        return;
    // Without grabAnySel only selection 0 is tried. Otherwise the search runs to maxCameraSel,
    // capped at SI_CAMERA_MODES - 1, and takes the first selection that fits.
    const int last = sip->grabAnySel ? std::min<int>(sip->maxCameraSel, SI_CAMERA_MODES - 1) : 0;
    for (int sel = 0; sel <= last; ++sel) {
        if (std::fabs(sip->cameraRates[sel] - rh.cameraRate) > CAMERA_RATE_TOLERANCE)
            continue;
        sip->grabCameraSel = static_cast<uint8_t>(sel);
        if (bic->immediate)
            u_print_hook("Changing si.grabCameraSel to %d\n", sel);
        // Noted before live video is switched off, so that it is started again under the new
        // selection only if it was running.
        const bool live = sip->grabLive != 0;
        CheckLibError(fg_grab_live(sip, 0));
        if (live)
            CheckLibError(fg_grab_live(sip, 1));
        return;
    }
    RunError(BE_RANGE, "Ramp rh.cameraRate=%g is not compatible with this camera\n", static_cast<double>(rh.cameraRate));
}

// The scanner the ramp drives: switched where the instrument can, else an error.
void suit_scanner_to(const rr_ramp_hdr_t &rh)
{
    // A ramp type that is neither PMI nor scan leaves the scanner as it is, and so does a scanner
    // that already suits the ramp.
    const bool pmi = is_pmi(rh.rampType);
    const bool scan = rh.rampType == RAMP_SWLI || rh.rampType == RAMP_BTW;
    if (pmi && sip->pztType != QB1_PZT_TRIPLE) {
        if (!switchable_scanner(sip->systemType))
            RunError(BE_HW, "Instrument PZT not available");
        // The switch powers the PZT off and on again: never on an instrument the record says is off.
        CheckInstOn();
        if (bic->immediate)
            u_print_hook("Switching instrument for PZT\n");
        CheckLibError(xr_set_pifoc_scan_type(sip, QB1_PZT_TRIPLE, 0));
    } else if (scan && sip->pztType != QB1_PZT_PIFOC) {
        if (!switchable_scanner(sip->systemType))
            RunError(BE_HW, "Instrument PIFOC not available");
        CheckInstOn();
        if (bic->immediate)
            u_print_hook("Switching instrument for PIFOC\n");
        CheckLibError(xr_set_pifoc_scan_type(sip, QB1_PZT_PIFOC, 1));
    }
}

// load inst ramp pmi n | swli length | index
void exec_load(TreeNode *node)
{
    CheckSysType();
    TreeNode *kind = StmtChild(node, 0);
    TreeNode *arg = StmtChild(node, 1);
    int32_t i;
    if (kind != nullptr && kind->op == OP_PMI) {
        int32_t buckets = StmtInt(arg);
        i = rr_get_ramp_index(sip, RAMP_PMI, buckets, 0.0, sip->rampMux, sip->cameraRate, sip->grabSkip);
        if (i < 0)
            RunError(BE_RANGE, "No %d bucket PMI ramp available for\nsi.rampMux=%d, si.cameraRate=%g and si.grabSkip=%d\n",
                     buckets, sip->rampMux, sip->cameraRate, sip->grabSkip);
    } else if (kind != nullptr && kind->op == OP_SWLI) {
        double length = StmtReal(arg);
        i = rr_get_ramp_index(sip, RAMP_SWLI, 0, length, -1, sip->cameraRate, sip->grabSkip);
        if (i < 0)
            RunError(BE_RANGE, "No %g um SWLI ramp available for\nsi.cameraRate=%g and si.grabSkip=%d\n", length,
                     sip->cameraRate, sip->grabSkip);
    } else {
        i = StmtInt(arg);
        if (sip->rampInfo == nullptr || i < 0 || i >= sip->nRamps)
            RunError(BE_RANGE, "Ramp index %d is invalid", i);
        suit_camera_to(sip->rampInfo[i].rh);
    }
    rampInfo &e = sip->rampInfo[i];
    sip->grabSkip = static_cast<uint8_t>(e.rh.grabSkip & 0xFF);
    suit_scanner_to(e.rh);
    // An entry that already has a slot is on the instrument and is only selected again, not
    // reloaded.
    if (e.slot == RAMP_SLOT_NONE) {
        if (bic->immediate && e.rh.rampType != RAMP_SWLI) {
            char what[32] = "";
            if (is_pmi(e.rh.rampType))
                std::snprintf(what, sizeof what, "(%d bucket PMI)", e.rh.nBuckets);
            u_print_hook("Loading ramp %d %s\n", i, what);
        }
        CheckLibError(rr_load_ramp(sip, i));
    }
    // The diagnostics' frame count follows the ramp, so a 7 bucket ramp sets di.nFrames to 7.
    di.nFrames = e.rh.nBuckets;
    select_entry(i);
    // The gain call is given no index, so it has to come after select_entry. Ramps that are not
    // PMI have no gain set here.
    if (is_pmi(e.rh.rampType))
        CheckLibError(rr_setRampGain(sip, e.rh.rampGainDflt));
}

// del inst ramp all | index
void exec_delete(TreeNode *node)
{
    CheckSysType();
    TreeNode *arg = StmtChild(node, 0);
    const bool all = arg != nullptr && arg->op == OP_ALL;
    const int32_t index = all ? -1 : StmtInt(arg);
    if (sip->rampInfo == nullptr)
        return;
    for (int32_t i = 0; i < sip->nRamps; ++i) {
        rampInfo &e = sip->rampInfo[i];
        if ((!all && i != index) || e.slot == RAMP_SLOT_NONE)
            continue;
        CheckLibError(rr_ramp_delete(sip, e.slot));
        // The slot number is the key into loadedRamps, so that table must be cleared before e.slot
        // is overwritten on the next line.
        sip->loadedRamps[e.slot] = RAMP_SLOT_NONE;
        e.slot = RAMP_SLOT_NONE;
        e.lastUsed = 0;
    }
}

// select ramp index
void exec_select(TreeNode *node)
{
    CheckSysInfo();
    const int32_t index = StmtInt(StmtChild(node, 0));
    if (sip->rampInfo == nullptr)
        no_ramp_info();
    require_index(index);
    select_entry(index);
}

// print ramp [index], print ramps, print pmi ramps, print swli ramps
void exec_print(uint32_t op, TreeNode *node)
{
    CheckSysInfo();
    if (op == OP_PRINT_RAMP) {
        TreeNode *arg = StmtChild(node, 0);
        // With no argument the selected entry is printed. If none is selected the index is
        // negative, and require_index turns that into the range error.
        const int32_t index = StmtOmitted(arg) ? sip->rampIndex : StmtInt(arg);
        if (sip->rampInfo == nullptr)
            no_ramp_info();
        require_index(index);
        CheckLibError(PrintRampInfo(sip, index));
        return;
    }
    if (sip->rampInfo == nullptr)
        no_ramp_info();
    const int32_t which = op == OP_PRINT_PMI_RAMPS ? 0 : op == OP_PRINT_SWLI_RAMPS ? 1 : -1;
    CheckLibError(PrintRampTable(sip, which));
}

// The points and the header are freed through the library's hook and not with delete, so each gets
// its own deleter. A null pointer never reaches them, because unique_ptr skips its deleter then.
struct PointsOwner {
    void operator()(uint16_t *p) const { u_free_hook(p); }
};
struct HeaderOwner {
    void operator()(rr_ramp_hdr_t *h) const { u_free_hook(h); }
};

// read ramp file: the file goes into the entry of the same kind of ramp, or a new one.
void exec_read(TreeNode *node)
{
    CheckSysType();
    const std::string name = StmtString(StmtChild(node, 0));
    const char *path = nullptr;
    CheckLibError(ResolveRampFile(name.c_str(), &path));
    const std::string file = path;

    // The whole file is read first: a file that does not read leaves the list as it was.
    std::unique_ptr<rr_ramp_hdr_t, HeaderOwner> header(static_cast<rr_ramp_hdr_t *>(u_malloc_hook(sizeof(rr_ramp_hdr_t))));
    if (!header)
        RunError(BE_ALLOC, "Alloc for ramp header failed\n");
    uint16_t *raw = nullptr;
    const int32_t status = rr_read_ramp_file(file.c_str(), header.get(), &raw);
    // The buffer gets its owner before the status is examined, so it is not left as a bare pointer
    // when an error ends the statement.
    std::unique_ptr<uint16_t, PointsOwner> points(raw);
    CheckLibError(status);
    const rr_ramp_hdr_t &rh = *header;
    if (!(rh.rampType == RAMP_SWLI || rh.rampType == RAMP_BTW || is_pmi(rh.rampType))) {
        u_print_hook("Unknown rampType %d\n", rh.rampType);
        CheckLibError(ERR_INVALID_PARAM);
    }
    // The search uses the file's own header values, not the current settings, and a negative
    // result means no entry matches. AllocRampSlot then settles the final index, so the entry is
    // looked up only after it.
    int32_t i = rr_get_ramp_index(sip, rh.rampType, rh.nBuckets, rh.scanLen, rh.rampMux, rh.cameraRate, rh.grabSkip);
    i = AllocRampSlot(i);

    rampInfo &e = sip->rampInfo[i];
    // The old points go before the pointer is replaced, or they would be lost. After release() the
    // list entry owns the new points.
    u_free_hook(e.data);
    e.rh = rh;
    e.data = points.release();
    rr_assign_ramp_id(sip, i);
    set_file_name(e, name);
    // Points divided by a clock in KHz give milliseconds: 1000 points at 100 KHz take 10 ms. On
    // HVT and TRU boards the time is multiplied by updateRate + 1, so an updateRate of 4 makes it
    // 50 ms.
    double ms = static_cast<double>(e.rh.nPoints) / e.rh.sampleClkFreq;
    if (e.rh.instrBdType == IB_HVT || e.rh.instrBdType == IB_TRU)
        ms *= static_cast<double>(e.rh.updateRate) + 1.0;
    // Rounds to the nearest millisecond, 10.5 giving 11, and caps the value at the largest int32_t
    // so that the conversion cannot overflow.
    e.rampDuration = static_cast<int32_t>(std::min(std::floor(ms + 0.5), 2147483647.0));
    if (e.rh.rampType == RAMP_SWLI || e.rh.rampType == RAMP_BTW) {
        // The slope is in nm per frame, so this takes 64 frames of travel, in um, off the full
        // length. A 100 um scan at 72 nm per frame leaves 100 - 4.608 = 95.392 um.
        e.usrScanLen = e.rh.scanLen - 64.0 * e.rh.rampSlope / 1000.0;
    } else {
        e.rampGain = e.rh.rampGainDflt;
        sip->nPmiRamps += 1;
    }
    sip->grabSkip = static_cast<uint8_t>(e.rh.grabSkip & 0xFF);
    select_entry(i);
}

// The number that stands for a final '*' of an entry's file name.
int32_t star_number(const rampInfo &e)
{
    if (e.rh.rampType == RAMP_SWLI || e.rh.rampType == RAMP_BTW)
        return sip->pifocInfo != nullptr ? sip->pifocInfo->id : 0;
    const int32_t system = sip->systemType;
    if (system == SYSTEM_BOREL_XR || system == SYSTEM_BOREL_XR_ICO || system == SYSTEM_TFX)
        return 0;
    return sip->systemSerial;
}

// write ramp [file]
void exec_write(TreeNode *node)
{
    CheckSysType();
    CheckRampSel();
    rampInfo &e = sip->rampInfo[sip->rampIndex];
    TreeNode *arg = StmtChild(node, 0);
    std::string name = StmtOmitted(arg) ? std::string() : StmtString(arg);
    if (name.empty()) {
        if (e.fileName[0] != '\0' && e.fileName[0] != '+') {
            name.assign(e.fileName, strnlen(e.fileName, sizeof e.fileName));
            // A final star gives way to a number: "pmi*" with star_number 12 is written as
            // "pmi12". The name cannot be empty here, since its first character was tested above.
            if (name.back() == '*') {
                name.pop_back();
                name += std::to_string(star_number(e));
            }
        } else {
            char *standard = nullptr;
            CheckLibError(rr_get_std_ramp_filename(&e.rh, &standard));
            name = standard;
        }
    }
    const std::string path = rr_ramp_path(u_get_ramps_dir(), name.c_str());
    u_print_hook("Writing ramp file %s\n", path.c_str());
    CheckLibError(rr_write_ramp_file(path.c_str(), &e.rh, e.data));
    // Stored only after the write has succeeded, so a failed write keeps the old name. The star is
    // already replaced, so the next write without a name reuses the number.
    set_file_name(e, name);
}

}  // namespace

bool ExecRampStmt(TreeNode *node)
{
    switch (node->op) {
    case OP_LOAD_INST_RAMP:
        exec_load(node);
        return true;
    case OP_DEL_INST_RAMP:
        exec_delete(node);
        return true;
    case OP_SELECT_RAMP:
        exec_select(node);
        return true;
    case OP_PRINT_RAMP:
    case OP_PRINT_RAMPS:
    case OP_PRINT_PMI_RAMPS:
    case OP_PRINT_SWLI_RAMPS:
        exec_print(node->op, node);
        return true;
    case OP_READ_RAMP:
        exec_read(node);
        return true;
    case OP_WRITE_RAMP:
        exec_write(node);
        return true;
    default:
        return false;
    }
}

// A false result means nothing was evaluated or changed, so the caller can go on to handle the
// statement's other forms. Any operator not listed in the switch is taken as a gain expression.
bool ExecRampGainStmt(TreeNode *node)
{
    TreeNode *arg = StmtChild(node, 0);
    if (!StmtOmitted(StmtChild(node, 1)) || arg == nullptr)
        return false;  // the three-gain form
    switch (arg->op) {
    case OP_ON:
    case OP_OFF:
    case OP_CONN:
    case OP_CONN_XR:
    case OP_DISC:
        return false;
    case OP_DEFAULT:
        CheckLibError(rr_setRampGain(sip, sip->rampInfo[sip->rampIndex].rh.rampGainDflt));
        return true;
    default:
        CheckLibError(rr_setRampGain(sip, StmtInt(arg)));
        return true;
    }
}
