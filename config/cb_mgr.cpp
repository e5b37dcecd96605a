// The bad-pixel manager: loading the records of the current system, making them from the
// calibration list, sorting their pixels and finding the record of the camera's mode.
#include "config/cb_bad_info.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/dirs.h"
#include "core/err.h"
#include "core/hooks.h"

namespace {

bool cal_list_present(const sysInfo *si)
{
    return si->cameraBad[0].x >= 0;
}

// The window of a record made for the current mode: the grab size under-sampled; empty when the
// under-sampling is no factor at all.
Window mode_window(const sysInfo *si)
{
    if (si->grabUnder < 1)
        return Window{0, 0, 0, 0};
    return Window{0, 0, int16_t(si->grabSize.x / si->grabUnder), int16_t(si->grabSize.y / si->grabUnder)};
}

// The first record made for the current camera mode (mode, under-sampling, size and rate), or -1.
int32_t mode_record(const sysInfo *si, const cb_bad_info_t *records, int32_t count)
{
    const Window w = mode_window(si);
    for (int32_t i = 0; i < count; ++i) {
        const cb_bad_info_t &r = records[i];
        if (r.grabMode == si->grabCameraSel && r.grabUnder == si->grabUnder && r.window.width == w.width &&
            r.window.height == w.height && std::fabs(double(r.grabRate) - double(float(si->cameraRate))) < 0.02)
            return i;
    }
    return -1;
}

// The bad-pixel file's path: the configuration folder and the calibration's name, else
// "bpix_<serial>.dat"; false without a configuration folder.
bool bad_file_path(const sysInfo *si, std::string *path)
{
    const char *dir = u_get_config_dir();
    if (dir == nullptr || dir[0] == '\0')
        return false;
    *path = std::string(dir) + "/";
    if (si->cameraBpixFile && si->cameraBpixFile[0])
        *path += si->cameraBpixFile;
    else
        *path += "bpix_" + std::to_string(si->systemSerial) + ".dat";
    return true;
}

// The line that names the file and the camera mode it holds no record for.
void say_no_record(const sysInfo *si, const std::string &path)
{
    const Window w = mode_window(si);
    u_print_hook("Camera bad file \"%s\" holds no record for camera mode %d (under-sampling %d, %d x %d, "
                 "%g frames per second)\r\n",
                 path.c_str(), int(si->grabCameraSel), int(si->grabUnder), int(w.width), int(w.height),
                 double(float(si->cameraRate)));
}

void free_records(cb_bad_info_t *records, int32_t count)
{
    if (records == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
        mt_free_pixels(&records[i].pixels);
    u_free_hook(records);
}

}  // namespace

void cb_free_bad_info(sysInfo *si)
{
    if (si->badInfo) {
        for (int32_t i = 0; i < si->nBadInfo; ++i)
            mt_free_pixels(&si->badInfo[i].pixels);
        u_free_hook(si->badInfo);
        si->badInfo = nullptr;
    }
    // The count goes with the records, so no later lookup walks a freed array.
    si->nBadInfo = 0;
}

int cb_cmp_pixel(const void *a, const void *b)
{
    const auto *p = static_cast<const cb_pixel_t *>(a);
    const auto *q = static_cast<const cb_pixel_t *>(b);
    if (p->x != q->x)
        return p->x < q->x ? -1 : 1;
    if (p->y != q->y)
        return p->y < q->y ? -1 : 1;
    return 0;
}

int32_t cb_sort_pixels(cb_bad_info_t *records, int32_t count)
{
    for (int32_t r = 0; r < count; ++r) {
        mt_vector_t *v = &records[r].pixels;
        if (v->data == nullptr || v->count == 0)
            continue;
        auto *px = static_cast<cb_pixel_t *>(v->data);
        std::qsort(px, v->count, sizeof(cb_pixel_t), cb_cmp_pixel);
        uint32_t kept = 1;
        for (uint32_t i = 1; i < v->count; ++i) {
            if (cb_cmp_pixel(&px[i], &px[kept - 1]) != 0)
                px[kept++] = px[i];
        }
        if (mt_resize_pixels(v, kept, 1) != 0)
            return ERR_NO_MEM;
    }
    return 0;
}

int32_t cb_mgr_from_cal_list(sysInfo *si, cb_bad_info_t *record)
{
    if (!cal_list_present(si))
        return 0;
    record->grabMode = si->grabCameraSel;
    record->grabUnder = si->grabUnder;
    record->window = mode_window(si);
    record->grabRate = float(si->cameraRate);
    mt_init_pixels(&record->pixels);
    uint32_t n = 0;
    while (n < uint32_t(CAMERA_BAD_MAX) && si->cameraBad[n].x >= 0)
        ++n;
    if (mt_resize_pixels(&record->pixels, n, 0) != 0)
        return ERR_NO_MEM;
    auto *px = static_cast<cb_pixel_t *>(record->pixels.data);
    for (uint32_t i = 0; i < n; ++i)
        px[i] = cb_pixel_t{si->cameraBad[i].x, si->cameraBad[i].y, 0};
    si->nBadInfo = 1;
    int32_t status = cb_sort_pixels(record, 1);
    if (status != 0)
        return status;
    si->badInfo = record;
    si->cameraBpix = 1;
    return 0;
}

namespace {

// Fills the records (zeroed, CB_MAX_RECORDS of them) from the calibration's list or the file and hands
// them to the record, or lets them go.
int32_t load_records(sysInfo *si, cb_bad_info_t *records)
{
    // The calibration's own list comes first: making records from it sets cameraBpix, and a later
    // load (the next power-on) must make them again, not look for a bad-pixel file nobody named.
    if (cal_list_present(si)) {
        int32_t status = cb_mgr_from_cal_list(si, &records[0]);
        if (status != 0) {
            free_records(records, 1);
            si->badInfo = nullptr;
            si->nBadInfo = 0;
        }
        return status;
    }
    if (si->cameraBpix) {
        std::string path;
        if (!bad_file_path(si, &path)) {
            u_print_hook("gen_cam_ped_filename: invalid config directory.\n");
            u_free_hook(records);
            si->nBadInfo = 0;
            return ERR_INVALID_PARAM;
        }
        int32_t count = 0;
        std::string message;
        int32_t status = camera_bad_file_read(path.c_str(), records, &count, &message);
        if (status != 0) {
            u_print_hook("%s", message.c_str());
            free_records(records, count);
            si->nBadInfo = 0;
            return status;
        }
        status = cb_sort_pixels(records, count);
        if (status != 0) {
            free_records(records, count);
            si->nBadInfo = 0;
            return status;
        }
        si->badInfo = records;
        si->nBadInfo = count;
        // The file may hold records only for the modes the measurements use, which the camera is
        // switched to later: the power-on says which mode has none and goes on, and an acquisition
        // in such a mode is refused with the same line.
        if (mode_record(si, records, count) < 0)
            say_no_record(si, path);
        return 0;
    }
    u_free_hook(records);
    si->nBadInfo = 0;
    return 0;
}

}  // namespace

int32_t cb_mgr_load(sysInfo *si)
{
    auto *records = static_cast<cb_bad_info_t *>(u_calloc_hook(CB_MAX_RECORDS, sizeof(cb_bad_info_t)));
    if (records == nullptr) {
        si->nBadInfo = 0;
        return ERR_NO_MEM;
    }
    cb_mgr_free(si);
    // Memory that runs out part-way (the file's name, a message's text) is said as memory, and the
    // records not handed over are let go with their pixels.
    try {
        return load_records(si, records);
    } catch (const std::bad_alloc &) {
        if (si->badInfo != records) {
            free_records(records, CB_MAX_RECORDS);
            si->badInfo = nullptr;
            si->nBadInfo = 0;
        }
        return ERR_NO_MEM;
    }
}

int32_t cb_mgr_get_bad_info_index(sysInfo *si, int32_t *index)
{
    *index = -1;
    if (si == nullptr)
        return ERR_SYS_INFO_NOT_AVAIL;
    if (si->instrBdType == 0)
        return ERR_WRONG_INSTR_BOARD;
    if (!si->cameraBpix || si->badInfo == nullptr)
        return ERR_INVALID_PARAM;
    if (cal_list_present(si)) {
        if (si->nBadInfo < 1 || si->grabUnder < 1)
            return ERR_PARAM_OUT_OF_RANGE;
        *index = 0;
        return 0;
    }
    // Without an under-sampling factor there is no image size to match or to build a mask of.
    if (si->nBadInfo >= 1 && si->grabUnder >= 1)
        *index = mode_record(si, si->badInfo, si->nBadInfo);
    if (*index >= 0)
        return 0;
    // Never a bare status: the line names the file that holds no record for this mode.
    std::string path;
    if (bad_file_path(si, &path))
        say_no_record(si, path);
    else
        u_print_hook("cb_mgr_get_bad_info_index: bad pixel(s) information not found. \n");
    return ERR_PARAM_OUT_OF_RANGE;
}
