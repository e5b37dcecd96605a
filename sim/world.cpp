// The world's life: building the models of a scenario, registering and starting them, and taking
// everything down again in the opposite order.
#include "sim/world.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "core/rtio_devices.h"
#include "platform/clock.h"
#include "platform/file_open.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/tempfile.h"
#include "platform/write_now.h"
#include "sim/models/bhw_model.h"
#include "sim/models/can_bus.h"
#include "sim/models/can_node.h"
#include "sim/models/dunlin_model.h"
#include "sim/frame_field.h"
#include "sim/model_registry.h"
#include "sim/serial_host.h"
#include "sim/sim_api.h"
#include "sim/stage.h"

namespace {

constexpr int32_t kDunlinDevice = 0;
constexpr int32_t kDunlinBoard = 5;
constexpr int32_t kCanBoard = 8;
const char kUnset[] = "\x01";

// Sets a variable the console reads (a device's line), the one before kept for the world's stop. The
// C library refuses only for want of memory: the world cannot start then, as when its own refuses.
void set_env(World *w, const std::string &name, const std::string &value)
{
    const char *old = std::getenv(name.c_str());
    w->saved_env.emplace_back(name, old ? std::string(old) : std::string(kUnset));
    if (setenv(name.c_str(), value.c_str(), 1) != 0)
        throw std::bad_alloc();
}

// ---- the Dunlin board as a world device ----

int32_t dunlin_set(void *model, const std::string &s, double v)
{
    return dm_set(static_cast<DunlinModel *>(model), s, v);
}

int32_t dunlin_state(void *model, const std::string &n, double *v)
{
    return dm_state(static_cast<DunlinModel *>(model), n, v);
}

void dunlin_stop(void *model)
{
    rtio_unregister_device(kDunlinDevice);
    dm_destroy(static_cast<DunlinModel *>(model));
}

// ---- serial models as world devices ----

int32_t serial_set(void *host, const std::string &s, double v)
{
    auto *h = static_cast<SerialHost *>(host);
    return h->model.set ? h->model.set(h->model.state, s, v) : SIM_BAD_ARGUMENT;
}

int32_t serial_state(void *host, const std::string &n, double *v)
{
    auto *h = static_cast<SerialHost *>(host);
    // The host's own count, whatever the model: a test gives memory back once the loss has happened.
    if (n == "lost_commands") {
        *v = double(h->lost_commands.load());
        return 0;
    }
    return h->model.state_of ? h->model.state_of(h->model.state, n, v) : SIM_BAD_ARGUMENT;
}

void serial_halt(void *host)
{
    sh_halt(static_cast<SerialHost *>(host));
}

void serial_stop(void *host)
{
    sh_stop(static_cast<SerialHost *>(host));
}

// ---- the substitutes as world devices: a fault plan and a log each, nothing else ----

struct Substitute {
    FaultPlan faults;
    ModelLog log;
};

int32_t substitute_set(void *, const std::string &, double)
{
    return SIM_BAD_ARGUMENT;
}

int32_t substitute_state(void *, const std::string &, double *)
{
    return SIM_BAD_ARGUMENT;
}

void substitute_stop(void *model)
{
    delete static_cast<Substitute *>(model);
}

void add_substitute(World *w, const char *name)
{
    auto *sub = new Substitute;
    WorldDevice d;
    d.name = name;
    d.faults = &sub->faults;
    d.log = &sub->log;
    d.model = sub;
    d.set = substitute_set;
    d.state = substitute_state;
    d.stop = substitute_stop;
    w->devices.push_back(d);
}

// ---- the motion wrapper library's controller, a device of every world ----

int32_t bhw_device_set(void *model, const std::string &s, double v)
{
    return bhw_set(static_cast<BhwModel *>(model), s, v);
}

int32_t bhw_device_state(void *model, const std::string &n, double *v)
{
    return bhw_state(static_cast<BhwModel *>(model), n, v);
}

void bhw_device_stop(void *model)
{
    bhw_destroy(static_cast<BhwModel *>(model));
}

void add_brenhollow(World *w)
{
    BhwModel *m = bhw_create(w);
    WorldDevice d;
    d.name = W_BRENHOLLOW;
    d.faults = bhw_faults(m);
    d.log = bhw_log(m);
    d.model = m;
    d.set = bhw_device_set;
    d.state = bhw_device_state;
    d.stop = bhw_device_stop;
    w->devices.push_back(d);
    w->bhw = m;
}

std::string log_path(const World *w, const WorldDevice &d)
{
    return w->sc.log_dir + "/" + d.name + ".log";
}

// Every device's log written to its file in the scenario's log folder as it comes (a file that
// cannot be made is said when the world stops).
void open_logs(World *w)
{
    if (w->sc.log_dir.empty())
        return;
    for (WorldDevice &d : w->devices)
        ml_write_to(d.log, log_path(w, d).c_str());
}

// Says on standard error that a file of the world could not be written, never waiting on a reader
// that does not read (the world stops at the console's end, whose bound must not run out here): what
// it cannot take at once is dropped. Takes no memory.
void say_cannot_write(const char *path, int error)
{
    char line[4200];
    std::snprintf(line, sizeof line, "Simulator: cannot write %s: %s\n", path, std::strerror(error));
    pl_say_now(line);
}

}  // namespace

void w_halt_devices(World *w)
{
    if (w == nullptr)
        return;
    for (WorldDevice &d : w->devices) {
        if (d.halt != nullptr)
            d.halt(d.model);
    }
}

void w_flush_logs(World *w)
{
    if (w == nullptr)
        return;
    for (WorldDevice &d : w->devices) {
        if (d.log != nullptr)
            ml_flush(d.log);
    }
}

// Every device's log file ended (a log never opened, when the world stopped before its devices were
// all made, written now); a log that cannot be written is said. Takes no memory: a world stopped
// while memory has run out still keeps its logs.
void w_write_logs(World *w)
{
    if (w == nullptr || w->sc.log_dir.empty())
        return;
    for (WorldDevice &d : w->devices) {
        char path[4096];
        const int length = std::snprintf(path, sizeof path, "%s/%s.log", w->sc.log_dir.c_str(), d.name.c_str());
        const int error = length < 0 || size_t(length) >= sizeof path ? ENAMETOOLONG : ml_finish(d.log, path);
        if (error != 0)
            say_cannot_write(path, error);
    }
}

namespace {

constexpr char kFolderPrefix[] = "tinkra_sim_";

// The process id a world's folder name carries ("tinkra_sim_<id>_XXXXXX"), 0 for another name.
int folder_owner(const std::string &name)
{
    const size_t prefix = sizeof kFolderPrefix - 1;
    if (name.compare(0, prefix, kFolderPrefix) != 0)
        return 0;
    size_t end = prefix;
    int64_t id = 0;
    while (end < name.size() && name[end] >= '0' && name[end] <= '9' && id <= INT32_MAX)
        id = id * 10 + (name[end++] - '0');
    if (end == prefix || end >= name.size() || name[end] != '_' || id > INT32_MAX)
        return 0;
    return int(id);
}

// A console killed while its world ran leaves the world's folder (and its dangling line links)
// for good: the folders of processes that no longer run are removed.
void remove_leftovers()
{
    std::vector<std::string> names;
    const std::string temp = pl_temp_dir();
    if (!pl_list_dir(temp.c_str(), names))
        return;
    for (const std::string &name : names) {
        const int owner = folder_owner(name);
        if (owner > 0 && !pl_process_exists(owner))
            pl_remove_tree((temp + "/" + name).c_str());
    }
}

// The world's own folder, named by this process, and the frame grabber's lock in it: a simulated
// instrument's acquisition system is its own, never another console's.
bool make_folder(World *w, std::string *error)
{
    remove_leftovers();
    const std::string prefix = kFolderPrefix + std::to_string(pl_process_id()) + "_";
    if (!pl_make_temp_dir(prefix.c_str(), w->folder)) {
        *error = std::string("cannot make the world's folder in ") + pl_temp_dir() + ": " + std::strerror(errno);
        return false;
    }
    set_env(w, "WX_LOCK_DIR", w->folder);
    return true;
}

namespace fs = std::filesystem;

// One entry of the folder copied, as it is: a folder made again, a file's bytes copied, a FIFO made
// anew and a symbolic link made with the same target, so that a FIFO or a link put where the
// instrument will meet it is met in the copy too. Anything else (a socket, a device) is refused;
// false with *reason set.
bool copy_entry(const fs::directory_entry &entry, const fs::path &to, std::string *reason)
{
    std::error_code ec;
    const fs::file_status st = entry.symlink_status(ec);
    if (!ec) {
        switch (st.type()) {
        case fs::file_type::directory:
            fs::create_directory(to, ec);
            break;
        case fs::file_type::regular:
            fs::copy_file(entry.path(), to, ec);
            break;
        case fs::file_type::symlink:
            if (int error = pl_copy_link(entry.path().c_str(), to.c_str()))
                ec.assign(error, std::generic_category());
            break;
        case fs::file_type::fifo:
            if (int error = pl_make_fifo(to.c_str(), unsigned(st.permissions())))
                ec.assign(error, std::generic_category());
            break;
        default:
            *reason = "neither a file, a folder, a FIFO nor a link";
            return false;
        }
    }
    if (ec)
        *reason = ec.message();
    return !ec;
}

// The entries of folder `from` copied into folder `to`, folders within it too, through the platform's
// listing, which answers a lack of memory by throwing (the standard library's walk ends the process
// there instead); false with the entry that could not be copied and why.
bool copy_folder(const fs::path &from, const fs::path &to, const fs::path &own, fs::path *failed, std::string *reason)
{
    std::vector<std::string> names;
    if (!pl_list_dir(from.c_str(), names)) {
        *failed = from;
        *reason = std::strerror(errno);
        return false;
    }
    for (const std::string &name : names) {
        if (name == "." || name == "..")
            continue;
        const fs::path path = from / name;
        std::error_code ec;
        const fs::directory_entry entry(path, ec);
        const bool folder = entry.symlink_status(ec).type() == fs::file_type::directory;
        // The world's own folder may lie inside the one copied (a temporary folder kept there, named
        // by any path that leads to it): it is left out, or the copy would copy itself.
        std::error_code same;
        if (folder && fs::equivalent(path, own, same))
            continue;
        if (!copy_entry(entry, to / name, reason) || (folder && !copy_folder(path, to / name, own, failed, reason))) {
            if (failed->empty())
                *failed = path;
            return false;
        }
    }
    return true;
}

// The scenario's configuration folder copied into the world's folder, the copy becoming the one the
// console is given: a demo that writes its files there leaves the shipped folder as it was.
bool copy_config(World *w, std::string *error)
{
    if (!w->sc.config_copy || w->sc.config_dir.empty())
        return true;
    const fs::path from = w->sc.config_dir, copy = w->folder + "/config", own = w->folder;
    // The error names the entry that could not be copied and where its copy was to go.
    auto refuse = [&](const fs::path &entry, const std::string &reason) {
        const fs::path inside = entry.lexically_relative(from);
        *error = "cannot copy " + entry.string() + " to " + (inside == "." ? copy : copy / inside).string() + ": " +
                 reason;
        return false;
    };
    std::error_code ec;
    if (fs::create_directory(copy, ec); ec)
        return refuse(from, ec.message());
    fs::path failed;
    std::string reason;
    if (!copy_folder(from, copy, own, &failed, &reason))
        return refuse(failed, reason);
    w->sc.config_dir = copy.string();
    return true;
}

// Non-serial models as world devices: the world keeps their state; they carry their own plan,
// log and settings when their carrier (the CAN bridge) gives them.
void destroy_models(World *w)
{
    for (auto it = w->models.rbegin(); it != w->models.rend(); ++it) {
        if (it->first->carrier != MODEL_SERIAL && it->first->destroy)
            it->first->destroy(it->second);
    }
    w->models.clear();
}

bool start_models(World *w, std::string *error)
{
    for (const ScDevice &dev : w->sc.devices) {
        const ModelKind *kind = mr_find(dev.model);
        if (kind == nullptr) {
            *error = "unknown device model '" + dev.model + "'";
            return false;
        }
        if (kind->carrier != MODEL_SERIAL) {
            void *state = kind->make ? kind->make(w, dev, error) : nullptr;
            if (state == nullptr) {
                if (kind->make == nullptr)
                    *error = dev.model + ": the world cannot make this model";
                return false;
            }
            w->models.emplace_back(kind, state);
            if (kind->carrier == MODEL_CAN_NODE)
                cb_add_node(w, static_cast<CanNode *>(state));
            continue;
        }
        // Everything that takes memory before the host owns the model comes first.
        std::string name = "COM" + std::to_string(dev.com);
        const std::string link = w->folder + "/" + name;
        SerialModel model = kind->make_serial(w, dev);
        void *model_state = model.state;
        SerialHost *host = sh_start(dev.com, link, model, error);
        if (host == nullptr)
            return false;
        // The host runs its thread from here on: it is the world's device before anything else
        // can fail (the lists have their room, w_start), so that stopping the world stops it.
        WorldDevice d;
        d.name.swap(name);
        d.faults = &host->faults;
        d.log = &host->log;
        d.model = host;
        d.set = serial_set;
        d.state = serial_state;
        d.halt = serial_halt;
        d.stop = serial_stop;
        d.com = dev.com;
        w->devices.push_back(std::move(d));
        w->models.emplace_back(kind, model_state);
        WorldDevice &added = w->devices.back();
        added.port = host->pty.link;
        set_env(w, "WX_PORT_" + added.name, added.port);
    }
    return true;
}

// Builds the world of the scenario into w; false with *error set. Throws std::bad_alloc when memory
// runs out part-way; what was made by then is the world's, for w_stop to take down.
bool build(World *w, const Scenario &sc, std::string *error)
{
    w->sc = sc;
    // Room for every device and model the scenario can make (the substitutes, the bus and one a
    // listed device at most): a model that has started is never left outside the lists for want of it.
    w->devices.reserve(8 + sc.devices.size());
    w->models.reserve(sc.devices.size());
    pl_set_time_scale(sc.time_scale);
    w->start_us = pl_clock_us();
    w->stage = st_create(sc.stage, 0);

    if (sc.board == kDunlinBoard) {
        DunlinModel *m = dm_create(sc.dunlin, sc.pzt, sc.light.level, w->start_us);
        WorldDevice d;
        d.name = "RTIO0";
        d.faults = &m->faults;
        d.log = &m->log;
        d.model = m;
        d.set = dunlin_set;
        d.state = dunlin_state;
        d.stop = dunlin_stop;
        w->devices.push_back(d);
        w->dunlin = m;
        rtio_register_device(kDunlinDevice, dm_request, m);
    }
    add_substitute(w, W_ZUVOV);
    add_substitute(w, W_RARAVEVIR);
    add_brenhollow(w);
    if (sc.board == kCanBoard)
        cb_start(w);
    add_substitute(w, W_AWM);
    std::string cause;
    if (!make_folder(w, &cause) || !copy_config(w, &cause) || !start_models(w, &cause)) {
        *error = "Simulator: " + sc.file + ":0: " + cause;
        return false;
    }
    open_logs(w);
    for (const ScFault &f : sc.faults) {
        if (WorldDevice *d = w_device(w, f.device.c_str()))
            fp_arm(d->faults, f.fault);
    }
    for (const ScSetting &s : sc.settings) {
        WorldDevice *d = w_device(w, s.device.c_str());
        if (d == nullptr || d->set == nullptr || d->set(d->model, s.name, s.value) != SIM_OK) {
            *error = "Simulator: " + sc.file + ":" + std::to_string(s.line) + ": device " + s.device +
                     " takes no setting '" + s.name + "' of that value";
            return false;
        }
    }
    return true;
}

}  // namespace

bool w_start(const Scenario &sc, World **world, std::string *error)
{
    auto *w = new (std::nothrow) World;
    bool built = false;
    bool no_memory = w == nullptr;
    if (w != nullptr) {
        w->saved_scale = pl_time_scale();
        try {
            built = build(w, sc, error);
        } catch (const std::bad_alloc &) {
            no_memory = true;
        }
    }
    if (no_memory) {
        try {
            *error = "Simulator: " + sc.file + ":0: out of memory";
        } catch (const std::bad_alloc &) {
        }
    }
    if (!built) {
        w_stop(w);
        return false;
    }
    *world = w;
    return true;
}

void w_stop(World *w)
{
    if (w == nullptr)
        return;
    w_halt_devices(w);
    w_write_logs(w);
    for (auto it = w->devices.rbegin(); it != w->devices.rend(); ++it)
        it->stop(it->model);
    destroy_models(w);
    st_destroy(w->stage);
    delete static_cast<FrameField *>(w->field);
    w->devices.clear();
    for (auto it = w->saved_env.rbegin(); it != w->saved_env.rend(); ++it) {
        if (it->second == kUnset)
            unsetenv(it->first.c_str());
        else
            setenv(it->first.c_str(), it->second.c_str(), 1);
    }
    w_remove_folder(w);
    pl_set_time_scale(w->saved_scale);
    delete w;
}

void w_remove_folder(World *w)
{
    if (w == nullptr || w->folder.empty())
        return;
    // Removed without memory of the heap (the standard library's removal ends the process when a name
    // inside cannot be had): the end of a session whose memory has run out still takes it away. A
    // folder that cannot be removed is left (the next world removes it).
    pl_remove_tree(w->folder.c_str());
}

WorldDevice *w_device(World *w, const char *name)
{
    if (w == nullptr || name == nullptr)
        return nullptr;
    for (WorldDevice &d : w->devices) {
        if (d.name == name)
            return &d;
    }
    return nullptr;
}

int64_t w_now_us(const World *w)
{
    return pl_clock_us() - w->start_us;
}

double w_light_factor(World *w)
{
    double light = w->sc.light.level;
    int64_t latest = -1;
    double factor = 0;
    int64_t set_us = -1;
    auto consider = [&](bool answered) {
        if (answered && set_us > latest) {
            latest = set_us;
            light = factor;
        }
    };
    for (const auto &[kind, state] : w->models) {
        if (kind->light)
            consider(kind->light(state, &factor, &set_us));
    }
    if (w->dunlin)
        consider(dm_light_set(static_cast<DunlinModel *>(w->dunlin), &factor, &set_us));
    return light;
}

double w_camera_light(World *w)
{
    // Stray light reaches the camera past the light-level control.
    return w_light_factor(w) + w->sc.light.stray;
}

double w_pzt_nm(World *w)
{
    return w_pzt_nm_at(w, w_now_us(w));
}

double w_focus(const World *w)
{
    return w_focus_at(w, w_now_us(w));
}

double w_focus_at(const World *w, int64_t world_us)
{
    const int32_t z = st_find(w->stage, "z");
    return z < 0 ? w->sc.stage.best_focus : st_position_at(w->stage, z, world_us);
}

void w_tilt_at(const World *w, int64_t world_us, double *roll, double *pitch)
{
    const int32_t r = st_find(w->stage, "roll"), p = st_find(w->stage, "pitch");
    *roll = r < 0 ? 0.0 : st_position_at(w->stage, r, world_us);
    *pitch = p < 0 ? 0.0 : st_position_at(w->stage, p, world_us);
}

double w_pzt_nm_at(World *w, int64_t world_us)
{
    if (w->dunlin)
        return dm_pzt_nm_at(static_cast<DunlinModel *>(w->dunlin), world_us);
    for (const auto &[kind, state] : w->models) {
        double nm = 0;
        if (kind->pzt_nm_at && kind->pzt_nm_at(state, world_us, &nm))
            return nm;
    }
    return 0.0;
}

int64_t w_trigger_us(World *w)
{
    if (w->dunlin)
        return dm_trigger_us(static_cast<DunlinModel *>(w->dunlin));
    for (const auto &[kind, state] : w->models) {
        int64_t t = kind->trigger_us ? kind->trigger_us(state) : -1;
        if (t >= 0)
            return t;
    }
    return -1;
}

int w_render_window(World *w, void *out, int32_t grid_w, int32_t grid_h, int32_t x, int32_t y, int32_t width,
                    int32_t height, int32_t bits, int64_t start_us, int64_t exposure_us, double light_scale,
                    uint64_t frame_number)
{
    if (grid_w < 1 || grid_h < 1 || grid_w > 16384 || grid_h > 16384 || exposure_us < 0 || !(light_scale >= 0))
        return -1;
    auto *field = static_cast<FrameField *>(w->field);
    if (field == nullptr)
        w->field = field = new FrameField;
    // A grid whose buffers memory could not hold leaves the field as it was (ff_prepare): the next
    // frame of the new grid prepares it again.
    if (field->grid_w != grid_w || field->grid_h != grid_h)
        ff_prepare(w->sc, grid_w, grid_h, field);
    FrameShot shot;
    shot.light = w_camera_light(w) * light_scale;
    // The stage and the PZT as they were in the middle of the exposure: a scan that moves Z sees the
    // sharpest picture where Z was when it was taken.
    const int64_t middle_us = start_us + exposure_us / 2;
    shot.focus = w_focus_at(w, middle_us);
    double roll = 0, pitch = 0;
    w_tilt_at(w, middle_us, &roll, &pitch);
    ff_tilt_slopes(w->sc.camera, roll, pitch, &shot.focus_dx, &shot.focus_dy);
    shot.z_nm = w_pzt_nm_at(w, middle_us);
    shot.number = frame_number;
    return ff_render(w->sc, *field, shot, x, y, width, height, bits, out);
}
