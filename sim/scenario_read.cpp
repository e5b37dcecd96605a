// The scenario reader: a TOML file read with toml++, every key checked against the sections'
// field tables, every value against its type and range; the first fault is reported with its line.
#include "sim/scenario.h"
#include "sim/scenario_fields.h"
#include "sim/model_registry.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <strings.h>
#include <toml++/toml.h>

#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "platform/file_open.h"
#include "platform/files.h"

namespace sc_fields {

int64_t line_of(const toml::node &node)
{
    return int64_t(node.source().begin.line);
}

// Throws instead of returning, so the readers need no error results: sc_read catches the ReadFault
// and makes the message of it. A reader may therefore stop halfway through a record, and must run
// inside a try block that catches ReadFault.
[[noreturn]] void fail(const toml::node &node, const std::string &cause)
{
    throw ReadFault{line_of(node), cause};
}

std::string quote_value(const std::string &value)
{
    std::string out;
    size_t characters = 0;
    for (size_t i = 0; i < value.size(); ++i) {
        // The byte is taken as unsigned because char may be signed: bytes from 0x80 up would then
        // be negative and pass for control characters below 0x20.
        const auto c = static_cast<unsigned char>(value[i]);
        const bool continuation = (c & 0xC0) == 0x80;   // the rest of a UTF-8 character
        // Only the first byte of a UTF-8 character is counted, so the cut never falls inside one.
        // A text of exactly 80 characters comes out whole; the first byte of an 81st finds the
        // counter at 80 and ends the quote with "...".
        if (!continuation && characters++ == QUOTED_MAX)
            return out + "...";
        out += c < 0x20 || c == 0x7F ? '?' : char(c);
    }
    return out;
}

std::string number_text(double v)
{
    char buf[64];
    // %g keeps six significant digits: 65535 prints as it is, 2147483647 as 2.14748e+09. That
    // suits messages only, not values to be read back.
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

double real_of(const toml::node &node, const char *name)
{
    // A whole number is accepted where a real one is wanted (5 for 5.0). The node's kind is tested
    // as well as the conversion, so that a value of another kind that toml++ might convert is
    // still refused.
    if (auto v = node.value<double>(); v && (node.is_floating_point() || node.is_integer())) {
        // TOML can write inf and nan. A nan has to stop here, since both comparisons in
        // check_range are false for it and it would pass every range.
        if (!std::isfinite(*v))
            fail(node, std::string("'") + name + "' must be a finite number");
        return *v;
    }
    fail(node, std::string("'") + name + "' must be a number");
}

int64_t int_of(const toml::node &node, const char *name)
{
    // The kind of the node decides, not its value: 3.0 is a floating-point node and is refused
    // even though it has no fraction.
    if (!node.is_integer())
        fail(node, std::string("'") + name + "' must be a whole number");
    return node.as_integer()->get();
}

void check_range(const toml::node &node, const char *name, double v, double lo, double hi)
{
    // Both ends belong to the range. The comparison is made in double, which holds whole numbers
    // exactly up to 2^53, well above the widest bounds of 1e15 used in the section tables.
    if (v < lo || v > hi)
        fail(node, std::string("'") + name + "' must be between " + number_text(lo) + " and " + number_text(hi));
}

// Reads the fields of a table: unknown keys and wrong types stop the reading.
void read_fields(const toml::table &table, const char *section, const std::vector<Field> &fields,
                 bool others_allowed)
{
    // The loop runs over the keys the file gives, not over the fields, so a key that is absent
    // leaves its destination untouched: that is how the records' default values survive. toml++
    // keeps a table's keys sorted, so of two wrong keys in one table the alphabetically first is
    // reported, wherever it stands in the file.
    for (auto &&[key, node] : table) {
        const Field *field = nullptr;
        // Names must match exactly, case included. The search does not stop at a match, so if a
        // name is listed twice the later entry counts.
        for (const Field &f : fields) {
            if (key.str() == f.name)
                field = &f;
        }
        // With others_allowed the caller takes on the task of refusing unknown keys: read_devices
        // reads the shared keys this way first and leaves the rest to a second reading.
        if (field == nullptr && others_allowed)
            continue;
        // The fault takes the key's own place in the file. The root table is read with an empty
        // section name, and its message then leaves out the "in [...]" part.
        if (field == nullptr) {
            std::string where = section[0] ? std::string(" in [") + section + "]" : std::string();
            throw ReadFault{int64_t(key.source().begin.line), "unknown key '" + quote_value(std::string(key.str())) + "'" + where};
        }
        switch (field->kind) {
        case F_REAL: {
            double v = real_of(node, field->name);
            check_range(node, field->name, v, field->lo, field->hi);
            *static_cast<double *>(field->dest) = v;
            break;
        }
        case F_INT:
        case F_INT64: {
            int64_t v = int_of(node, field->name);
            // The range check must come before the narrowing below: nothing else keeps an F_INT
            // value within int32_t, so the bounds of such a field have to lie inside that type
            // themselves.
            check_range(node, field->name, double(v), field->lo, field->hi);
            if (field->kind == F_INT)
                *static_cast<int32_t *>(field->dest) = int32_t(v);
            else
                *static_cast<int64_t *>(field->dest) = v;
            break;
        }
        case F_BOOL:
            if (!node.is_boolean())
                fail(node, std::string("'") + field->name + "' must be true or false");
            *static_cast<bool *>(field->dest) = node.as_boolean()->get();
            break;
        // The range of a text field is not looked at, and an empty text is accepted. A section
        // that needs a certain word checks it after this call, using table.get to tell an empty
        // text from an absent key.
        case F_TEXT:
            if (!node.is_string())
                fail(node, std::string("'") + field->name + "' must be a text");
            *static_cast<std::string *>(field->dest) = node.as_string()->get();
            break;
        // Listing a key as F_CUSTOM only makes it known, so that it is not refused; its value,
        // even one of the wrong type, is left for the section's own code to check.
        case F_CUSTOM:
            break;
        }
    }
}

const toml::table *table_at(const toml::table &parent, const char *key)
{
    const toml::node *node = parent.get(key);
    if (node == nullptr)
        return nullptr;
    // A section written as a list, [[camera]] instead of [camera], is a node of another kind and
    // is refused here.
    if (!node->is_table())
        fail(*node, std::string("'") + key + "' must be a table");
    return node->as_table();
}

// A fixed-length list of numbers, each within the range.
void read_reals(const toml::node &node, const char *name, double *out, size_t count, double lo, double hi)
{
    const toml::array *array = node.as_array();
    // A null array (the node is no list) is tested before its size is asked for. Lists that are
    // too long are refused like those that are too short.
    if (array == nullptr || array->size() != count)
        fail(node, std::string("'") + name + "' must be a list of " + std::to_string(count) + " numbers");
    for (size_t i = 0; i < count; ++i) {
        const toml::node &item = *array->get(i);
        // Numbers are stored as they are checked, so a fault in a later element leaves the earlier
        // ones written. Whole and real numbers may be mixed in one list.
        out[i] = real_of(item, name);
        check_range(item, name, out[i], lo, hi);
    }
}

void read_whole_pair(const toml::node &node, const char *name, int32_t *out)
{
    double v[2];
    read_reals(node, name, v, 2, 0, 65535);
    for (int i = 0; i < 2; ++i) {
        // The pair was read as reals, so 7.0 counts as 7 while 7.5 differs from its truncated
        // value and is refused. The range of 0 to 65535 checked before makes the conversion to
        // int32_t fit.
        if (v[i] != double(int32_t(v[i])))
            fail(node, std::string("'") + name + "' must be two whole numbers");
        out[i] = int32_t(v[i]);
    }
}

// Adds the shared keys as F_CUSTOM, so that a model's reader accepts them without reading them
// again. The model's own list may be empty, which leaves just the three shared keys allowed.
std::vector<Field> device_fields(std::vector<Field> own)
{
    for (const char *shared : {"model", "com", "can_node"})
        own.push_back({shared, F_CUSTOM, nullptr, 0, 0});
    return own;
}

}  // namespace sc_fields

using namespace sc_fields;

namespace {

// The value of a word in one of the system record's word tables; -1 when it has none.
int32_t word_value(const char *const *table, int count, const std::string &word)
{
    // Entry 0 is skipped, so 0 is never a result and callers handle a word for it themselves, as
    // the board's "None" is. Case is ignored, and the first match wins.
    for (int i = 1; i < count; ++i) {
        if (strcasecmp(table[i], word.c_str()) == 0)
            return i;
    }
    return -1;
}

std::string absolute_in(const std::string &folder, const std::string &name)
{
    // A name from the root stands alone, others hang on the folder: "../cfg/" in "/w/sc" becomes
    // "/w/sc/../cfg/", then "/w/cfg/", then "/w/cfg". The result is absolute only if the folder
    // is. An empty name gives the folder itself.
    std::string path = !name.empty() && name[0] == '/' ? name : folder + "/" + name;
    // The path is tidied as text only: the disk is not asked, and symbolic links are not followed.
    path = std::filesystem::path(path).lexically_normal().string();
    // The size test keeps the root folder "/" from becoming an empty path.
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// ---- sections ----

void read_instrument(const toml::table &t, Scenario *sc)
{
    // The words and names are read into locals first, since they have to be translated or looked
    // up on the disk before the scenario can hold them. Only config_copy goes straight into the
    // record.
    std::string family, board, calibration, config_dir;
    read_fields(t, "instrument", {{"family", F_TEXT, &family, 0, 0},
                                  {"board", F_TEXT, &board, 0, 0},
                                  {"calibration", F_TEXT, &calibration, 0, 0},
                                  {"config_dir", F_TEXT, &config_dir, 0, 0},
                                  {"config_copy", F_BOOL, &sc->config_copy, 0, 0}});
    if (t.get("family")) {
        // The system record's table is asked first; the few extra words below are tried only when
        // it has no match, so a word in the table always keeps the table's number.
        int32_t v = word_value(systemTypeName, SI_SYSTEM_TYPE_COUNT, family);
        if (v < 0) {
            // The calibration file's second words of a few families.
            if (strcasecmp(family.c_str(), "Kite") == 0)
                v = 14;
            else if (strcasecmp(family.c_str(), "TFXSI") == 0)
                v = 19;
            else if (strcasecmp(family.c_str(), "OBU") == 0)
                v = 21;
        }
        if (v < 0)
            fail(*t.get("family"), "'family' names no instrument family: '" + quote_value(family) + "'");
        sc->family = v;
    }
    if (t.get("board")) {
        // "Kite" stands for board 5 before the table is asked, the same number that lets
        // device_exists accept "RTIO0". "None" is set to 0 separately, because word_value never
        // returns 0.
        int32_t v = strcasecmp(board.c_str(), "Kite") == 0 ? 5 : word_value(instrBdName, SI_INSTR_BD_COUNT, board);
        if (strcasecmp(board.c_str(), "None") == 0)
            v = 0;
        if (v < 0)
            fail(*t.get("board"), "'board' names no instrument board: '" + quote_value(board) + "'");
        sc->board = v;
    }
    // This comes before the calibration file, whose name is looked up in the folder settled here.
    if (t.get("config_dir")) {
        std::string dir = absolute_in(sc->folder, config_dir);
        if (!pl_is_dir(dir.c_str()))
            fail(*t.get("config_dir"), "'config_dir': no folder " + quote_value(dir));
        sc->config_dir = dir;
    }
    // config_copy is false by default, so when it is true the key was in the table and the pointer
    // used for the fault is not null.
    if (sc->config_copy && sc->config_dir.empty())
        fail(*t.get("config_copy"), "'config_copy' copies 'config_dir', which is not given");
    if (t.get("calibration")) {
        // Without a config_dir the calibration name is taken from the scenario's own folder. The
        // full path serves only to check that the file exists; the record keeps the name as it was
        // written.
        std::string base = sc->config_dir.empty() ? sc->folder : sc->config_dir;
        std::string file = absolute_in(base, calibration);
        if (!pl_is_regular_file(file.c_str()))
            fail(*t.get("calibration"), "'calibration': no file " + quote_value(file));
        sc->calibration = calibration;
    }
}

void read_surface(const toml::table &t, ScSurface *s)
{
    read_fields(t, "surface", {{"piston", F_REAL, &s->piston, -1e4, 1e4},
                               {"tilt", F_CUSTOM, nullptr, 0, 0},
                               {"power", F_REAL, &s->power, -1e4, 1e4},
                               {"astigmatism", F_CUSTOM, nullptr, 0, 0},
                               {"coma", F_CUSTOM, nullptr, 0, 0},
                               {"contrast", F_REAL, &s->contrast, 0, 1},
                               {"steps", F_CUSTOM, nullptr, 0, 0},
                               {"islands", F_CUSTOM, nullptr, 0, 0},
                               {"masks", F_CUSTOM, nullptr, 0, 0}});
    // One buffer serves all the pairs, including those read inside the lambdas below. Each
    // read_reals fills both numbers or throws, so no value of an earlier pair can be carried over.
    double pair[2];
    if (const toml::node *n = t.get("tilt")) {
        read_reals(*n, "tilt", pair, 2, -1e4, 1e4);
        s->tilt_u = pair[0];
        s->tilt_v = pair[1];
    }
    if (const toml::node *n = t.get("astigmatism")) {
        read_reals(*n, "astigmatism", pair, 2, -1e4, 1e4);
        s->astig = pair[0];
        s->astig_angle_deg = pair[1];
    }
    if (const toml::node *n = t.get("coma")) {
        read_reals(*n, "coma", pair, 2, -1e4, 1e4);
        s->coma = pair[0];
        s->coma_angle_deg = pair[1];
    }
    // Each entry starts as a fresh ScStep, so keys left out are 0, and entries are kept in the
    // order of the file. The islands and masks below are gathered in the same way.
    each_table(t, "steps", [&](const toml::table &st) {
        ScStep step;
        read_fields(st, "surface.steps", {{"at", F_CUSTOM, nullptr, 0, 0},
                                          {"angle", F_REAL, &step.angle_deg, -360, 360},
                                          {"height", F_REAL, &step.height, -1e4, 1e4}});
        if (const toml::node *n = st.get("at")) {
            read_reals(*n, "at", pair, 2, -100, 100);
            step.u = pair[0];
            step.v = pair[1];
        }
        s->steps.push_back(step);
    });
    each_table(t, "islands", [&](const toml::table &it) {
        ScIsland island;
        read_fields(it, "surface.islands", {{"center", F_CUSTOM, nullptr, 0, 0},
                                            {"radius", F_REAL, &island.radius, 0, 100},
                                            {"height", F_REAL, &island.height, -1e4, 1e4}});
        if (const toml::node *n = it.get("center")) {
            read_reals(*n, "center", pair, 2, -100, 100);
            island.u = pair[0];
            island.v = pair[1];
        }
        s->islands.push_back(island);
    });
    each_table(t, "masks", [&](const toml::table &mt) {
        ScMask mask;
        read_fields(mt, "surface.masks", {{"circle", F_CUSTOM, nullptr, 0, 0},
                                          {"rect", F_CUSTOM, nullptr, 0, 0},
                                          {"outside", F_BOOL, &mask.outside, 0, 0}});
        const toml::node *circle = mt.get("circle");
        const toml::node *rect = mt.get("rect");
        // The two tests are equal when both keys are missing and also when both are given, so this
        // one comparison refuses either case and exactly one pointer is set afterwards.
        if ((circle == nullptr) == (rect == nullptr))
            throw ReadFault{line_of(mt), "a mask needs either 'circle' or 'rect'"};
        double v[4];
        if (circle) {
            // A circle has three numbers, u, v and radius, checked against one common range that
            // allows negative values for the centre. The radius therefore needs its own test for
            // being above 0.
            read_reals(*circle, "circle", v, 3, -100, 100);
            if (v[2] <= 0)
                fail(*circle, "'circle' needs a radius above 0");
            // The whole record is replaced, so the outside flag that read_fields stored earlier is
            // handed over; without it the flag would fall back to false. The fourth number is
            // unused for a circle and set to 0.
            mask = ScMask{true, v[0], v[1], v[2], 0, mask.outside};
        } else {
            read_reals(*rect, "rect", v, 4, -100, 100);
            // Equal sides are refused too, so a rectangle always has some area.
            if (v[0] >= v[2] || v[1] >= v[3])
                fail(*rect, "'rect' needs u0 < u1 and v0 < v1");
            mask = ScMask{false, v[0], v[1], v[2], v[3], mask.outside};
        }
        s->masks.push_back(mask);
    });
}

std::string mode_name(const ScMode &m)
{
    char text[80];
    // The camera's default values give "640x480 8-bit 30 Hz". The scale is not part of the name.
    std::snprintf(text, sizeof text, "%dx%d %d-bit %g Hz", m.width, m.height, m.bits, m.frame_rate);
    return text;
}

// The camera's modes: each entry starts from the camera's own size, depth and rate.
void read_modes(const toml::table &t, ScCamera *c)
{
    // Copies the camera's values as they are now, so the camera's own fields must have been read
    // before. The name stays empty and the scale 1, since neither comes from the camera.
    ScMode base;
    base.width = c->width;
    base.height = c->height;
    base.bits = c->bits;
    base.frame_rate = c->frame_rate;
    each_table(t, "modes", [&](const toml::table &mt) {
        ScMode m = base;
        read_fields(mt, "camera.modes", {{"name", F_TEXT, &m.name, 0, 0},
                                         {"width", F_INT, &m.width, 1, 4096},
                                         {"height", F_INT, &m.height, 1, 4096},
                                         {"bits", F_INT, &m.bits, 8, 16},
                                         {"frame_rate", F_REAL, &m.frame_rate, 0.1, 1000},
                                         {"scale", F_REAL, &m.scale, 1, 64}});
        // The name is made only after the entry's fields are read, so it shows the mode's final
        // size, depth and rate.
        if (m.name.empty())
            m.name = mode_name(m);
        // The length is counted in bytes, so a name with characters outside ASCII reaches the
        // limit with fewer than 63 characters.
        if (m.name.size() > 63)
            throw ReadFault{line_of(mt), "a mode's 'name' must be at most 63 characters"};
        // The console's system record holds SI_CAMERA_MODES modes and refuses a camera with more.
        if (c->modes.size() >= size_t(SI_CAMERA_MODES))
            throw ReadFault{line_of(mt), "a camera has at most " + std::to_string(SI_CAMERA_MODES) + " modes"};
        // Made names are compared like given ones: two unnamed entries of the same size, depth and
        // rate clash even if their scales differ, and at least one then needs a name of its own.
        for (const ScMode &other : c->modes) {
            if (other.name == m.name)
                throw ReadFault{line_of(mt), "mode '" + quote_value(m.name) + "' is given twice"};
        }
        c->modes.push_back(m);
    });
}

// A camera without modes of its own has one: its own size, depth and rate.
void default_mode(ScCamera *c)
{
    // sc_read calls this after the camera section whether or not the file has one, so a finished
    // scenario always lists at least one mode.
    if (!c->modes.empty())
        return;
    ScMode m;
    m.width = c->width;
    m.height = c->height;
    m.bits = c->bits;
    m.frame_rate = c->frame_rate;
    m.name = mode_name(m);
    c->modes.push_back(m);
}

void read_camera(const toml::table &t, ScCamera *c)
{
    // read_fields writes an int64_t for F_INT64, while the record holds the seed unsigned, so it
    // passes through a local. The local starts from the record's value, which stays when the key
    // is absent; the range from 0 makes the conversion back exact.
    int64_t seed = int64_t(c->seed);
    read_fields(t, "camera", {{"width", F_INT, &c->width, 1, 4096},
                              {"height", F_INT, &c->height, 1, 4096},
                              {"bits", F_INT, &c->bits, 8, 16},
                              {"frame_rate", F_REAL, &c->frame_rate, 0.1, 1000},
                              {"noise", F_REAL, &c->noise, 0, 10000},
                              {"gain", F_REAL, &c->gain, 0, 100},
                              {"saturation", F_INT, &c->saturation, 1, 65535},
                              {"bad_pixels", F_CUSTOM, nullptr, 0, 0},
                              {"pixel_size", F_REAL, &c->pixel_um, 0.01, 1000},
                              {"seed", F_INT64, &seed, 0, 1e15},
                              {"shutter_full", F_REAL, &c->shutter_full, 1e-3, 1e9},
                              {"row_timing", F_BOOL, &c->row_timing, 0, 0},
                              {"interlaced", F_BOOL, &c->interlaced, 0, 0},
                              {"devices", F_INT, &c->devices, 1, 9},
                              {"cameras", F_INT, &c->cameras, 1, 9},
                              {"modes", F_CUSTOM, nullptr, 0, 0}});
    c->seed = uint64_t(seed);
    // Full scale is 255 for 8 bits and 65535 for 16. It depends on a key of the same table, so the
    // field list can give only the widest range and the real limit is checked once the depth is
    // known.
    int32_t full = int32_t((1u << c->bits) - 1);
    // The default of -1 cannot be written in the file, whose range starts at 1: leaving the key
    // out is the way to ask for full scale.
    if (const toml::node *n = t.get("saturation"); n && c->saturation > full)
        fail(*n, "'saturation' must be between 1 and " + std::to_string(full));
    if (const toml::node *n = t.get("bad_pixels")) {
        const toml::array *list = n->as_array();
        if (list == nullptr)
            fail(*n, "'bad_pixels' must be a list of [x, y, value] lists");
        for (const toml::node &item : *list) {
            double v[3];
            read_reals(item, "bad_pixels", v, 3, 0, 65535);
            // Positions count from 0, so x = 640 is already outside a frame 640 wide. The value is
            // in counts of the camera's own depth and may equal full scale.
            if (v[0] >= c->width || v[1] >= c->height || v[2] > full)
                fail(item, "a bad pixel lies outside the frame or above full scale");
            c->bad_pixels.push_back(ScBadPixel{int32_t(v[0]), int32_t(v[1]), int32_t(v[2])});
        }
    }
    // Must stay last: every mode starts from the size, depth and rate read above.
    read_modes(t, c);
}

// The live display's picture: a PNG file in an existing folder.
void read_display(const toml::table &t, Scenario *sc)
{
    std::string png;
    read_fields(t, "display", {{"png", F_TEXT, &png, 0, 0}});
    if (const toml::node *n = t.get("png")) {
        std::string path = absolute_in(sc->folder, png);
        // For "/a.png" the part before the last slash is empty, which stands for the root folder;
        // the test below puts "/" in its place.
        std::string folder = path.substr(0, path.rfind('/'));
        // An empty name is tested by itself, because absolute_in would turn it into the scenario's
        // folder and the folder check could pass. The picture file need not exist yet.
        if (png.empty() || !pl_is_dir(folder.empty() ? "/" : folder.c_str()))
            fail(*n, "'png': no folder for " + quote_value(path));
        sc->live_png = path;
    }
}

void read_light(const toml::table &t, ScLight *l)
{
    std::string type;
    read_fields(t, "light", {{"type", F_TEXT, &type, 0, 0},
                             {"brightness", F_REAL, &l->brightness, 0, 100},
                             {"level", F_REAL, &l->level, 0, 1},
                             {"stray", F_REAL, &l->stray, 0, 100}});
    // Tested by the key and not by the text, so that type = "" is refused while a missing type
    // keeps the default light.
    if (t.get("type")) {
        int32_t v = word_value(lightTypeName, SI_LIGHT_TYPE_COUNT, type);
        if (v < 0)
            fail(*t.get("type"), "'type' names no light source: '" + quote_value(type) + "'");
        l->type = v;
    }
}

void read_stage(const toml::table &t, ScStage *s)
{
    // The lower bound of depth_of_focus is above 0 because rd_defocus_factor divides by it.
    read_fields(t, "stage", {{"best_focus", F_REAL, &s->best_focus, -1e4, 1e4},
                             {"depth_of_focus", F_REAL, &s->depth_of_focus, 1e-6, 1e4},
                             {"axes", F_CUSTOM, nullptr, 0, 0}});
    static const char *const kAxes[] = {"x", "y", "z", "focus", "roll", "pitch", "rotation", "turret"};
    each_table(t, "axes", [&](const toml::table &at) {
        ScAxis axis;
        read_fields(at, "stage.axes", {{"name", F_TEXT, &axis.name, 0, 0},
                                       {"min", F_REAL, &axis.min, -1e6, 1e6},
                                       {"max", F_REAL, &axis.max, -1e6, 1e6},
                                       {"speed", F_REAL, &axis.speed, 1e-6, 1e6},
                                       {"position", F_REAL, &axis.position, -1e6, 1e6},
                                       {"steps", F_REAL, &axis.steps, 1e-3, 1e9},
                                       {"home", F_REAL, &axis.home, -1e6, 1e6},
                                       {"limits", F_BOOL, &axis.limits, 0, 0}});
        // The presence of the key is what counts, since 0 is a valid place for a home switch.
        axis.has_home = at.get("home") != nullptr;
        bool known = false;
        // The name must match in lower case exactly. An entry without a name has an empty text,
        // matches nothing and gets the same fault as an unknown one.
        for (const char *name : kAxes)
            known = known || axis.name == name;
        if (!known)
            throw ReadFault{line_of(at), "an axis needs a 'name': x, y, z, focus, roll, pitch, rotation or turret"};
        // Compared with the axes already accepted, so the fault is reported at the second entry of
        // that name.
        for (const ScAxis &other : s->axes) {
            if (other.name == axis.name)
                throw ReadFault{line_of(at), "axis '" + axis.name + "' is given twice"};
        }
        if (axis.min >= axis.max)
            throw ReadFault{line_of(at), "axis '" + axis.name + "': 'min' must lie below 'max'"};
        // The default position of 0 is checked like a given one: an axis from 10 to 60 without a
        // 'position' is refused. A position exactly on a limit is accepted.
        if (axis.position < axis.min || axis.position > axis.max)
            throw ReadFault{line_of(at), "axis '" + axis.name + "': 'position' lies outside its limits"};
        // has_home was set from the same key, so the pointer used for the fault is not null here.
        if (axis.has_home && (axis.home < axis.min || axis.home > axis.max))
            fail(*at.get("home"), "axis '" + axis.name + "': 'home' lies outside its limits");
        s->axes.push_back(axis);
    });
}

// "00:50:C2:8F:10:01" (colons, dashes or spaces) or "192.168.10.40" into count bytes.
void read_bytes(const toml::table &t, const char *key, const std::string &text, int base, uint8_t *out, int count)
{
    const char *p = text.c_str();
    for (int i = 0; i < count; ++i) {
        char *end = nullptr;
        long v = std::strtol(p, &end, base);
        // After the last number the text must end; after the others one separator must follow. So
        // "192.168.10" fails at the third number, where a separator is due, and a fifth number
        // fails at the fourth.
        bool sep_ok = i + 1 == count ? *end == '\0' : (*end == ':' || *end == '-' || *end == ' ' || *end == '.');
        // end == p means that no digits were found, as between two separators in a row. The range
        // test keeps the cast to a byte exact.
        if (end == p || v < 0 || v > 255 || !sep_ok)
            fail(*t.get(key), std::string("'") + key + "' must be " + std::to_string(count) + " byte values: '" +
                                  quote_value(text) + "'");
        out[i] = uint8_t(v);
        // Steps over the separator. After the last number this points just past the closing zero,
        // but the loop ends and it is not read.
        p = end + 1;
    }
}

void read_can(const toml::table &t, ScCan *c)
{
    std::string mac, ip;
    read_fields(t, "can", {{"mac", F_TEXT, &mac, 0, 0},
                           {"ip", F_TEXT, &ip, 0, 0},
                           {"fw_major", F_INT, &c->fw_major, 0, 255},
                           {"fw_minor", F_INT, &c->fw_minor, 0, 255},
                           {"config_node", F_INT, &c->config_node, 0, 127},
                           {"config_rate", F_INT, &c->config_rate, 0, 1000000},
                           {"last_error", F_INT, &c->last_error, -2147483647.0, 2147483647.0},
                           {"errors", F_INT, &c->errors, 0, 1000},
                           {"off_network", F_BOOL, &c->off_network, 0, 0}});
    // The addresses are converted only when given, since an empty text would be refused as no byte
    // values. Without the key the default bytes of ScCan remain.
    if (t.get("mac"))
        read_bytes(t, "mac", mac, 16, c->mac, 6);
    if (t.get("ip"))
        read_bytes(t, "ip", ip, 10, c->ip, 4);
}

void read_dunlin(const toml::table &t, ScDunlin *d)
{
    std::string stack, ground;
    read_fields(t, "dunlin", {{"board_type", F_INT, &d->board_type, 0, 255},
                              {"version_low", F_INT, &d->version_low, 0, 15},
                              {"version_high", F_INT, &d->version_high, 0, 15},
                              {"zoom_time_ms", F_INT64, &d->zoom_time_ms, 0, 600000},
                              {"zoom_start", F_INT, &d->zoom_start, 0, 1},
                              {"coherence_mode", F_INT, &d->coherence_mode, 1, 2},
                              {"surface_filter", F_INT, &d->surface_filter, 1, 2},
                              {"controller_supply_fault", F_BOOL, &d->controller_supply_fault, 0, 0},
                              {"instrument_supply_fault", F_BOOL, &d->instrument_supply_fault, 0, 0},
                              {"stack_fault", F_TEXT, &stack, 0, 0},
                              {"ground_fault", F_TEXT, &ground, 0, 0},
                              {"hv_stays_off", F_BOOL, &d->hv_stays_off, 0, 0},
                              {"zoom_over_current", F_BOOL, &d->zoom_over_current, 0, 0},
                              {"zoom_never_arrives", F_BOOL, &d->zoom_never_arrives, 0, 0}});
    // Turns a word into one of the DL_FAULT_ values. An absent key keeps the default, while an
    // empty text is refused. Unlike the family and board words, these must match in lower case.
    auto standing = [&](const char *key, const std::string &word, int32_t *out) {
        if (!t.get(key))
            return;
        if (word == "none")
            *out = DL_FAULT_NONE;
        else if (word == "until_cleared")
            *out = DL_FAULT_UNTIL_CLEARED;
        else if (word == "persistent")
            *out = DL_FAULT_PERSISTENT;
        else
            fail(*t.get(key), std::string("'") + key + "' must be \"none\", \"until_cleared\" or \"persistent\"");
    };
    standing("stack_fault", stack, &d->stack_fault);
    standing("ground_fault", ground, &d->ground_fault);
}

void read_board(const toml::table &t, ScBoard *b)
{
    // The ranges of system, light and board_type start at 0, so their default of -1, the
    // scenario's own value, can be had only by leaving the key out.
    read_fields(t, "board", {{"serial", F_INT, &b->serial, 0, 2147483647.0},
                             {"system", F_INT, &b->system, 0, 255},
                             {"camera", F_INT, &b->camera, 0, 255},
                             {"light", F_INT, &b->light, 0, 255},
                             {"board_type", F_INT, &b->board_type, 0, 255},
                             {"date", F_INT, &b->date, 0, 65535},
                             {"sw_version", F_INT, &b->sw_version, 0, 255},
                             {"error", F_INT, &b->error, 0, 255},
                             {"power_check", F_INT, &b->power_check, 0, 255},
                             {"pzt_check", F_INT, &b->pzt_check, 0, 255},
                             {"diffuser", F_INT, &b->diffuser, 0, 255},
                             {"triple_pzt", F_INT, &b->triple_pzt, 0, 255},
                             {"triple_status", F_INT, &b->triple_status, 0, 255},
                             {"triple_power", F_INT, &b->triple_power, 0, 255},
                             {"adc_p12", F_INT, &b->adc_p12, 0, 255},
                             {"adc_n15", F_INT, &b->adc_n15, 0, 255},
                             {"adc_p15", F_INT, &b->adc_p15, 0, 255},
                             {"adc_p200", F_INT, &b->adc_p200, 0, 255},
                             {"expansion", F_INT, &b->expansion, 0, 255},
                             {"pifoc_um", F_REAL, &b->pifoc_um, 0.0, 10000.0},
                             {"pifoc_leakage", F_INT, &b->pifoc_leakage, -8000000.0, 8000000.0},
                             {"pifoc_comp_gain", F_REAL, &b->pifoc_comp_gain, 0.0, 100.0},
                             {"pifoc_comp_span", F_INT, &b->pifoc_comp_span, 0, 4000000},
                             {"radius_slide", F_INT, &b->radius_slide, 0, 255},
                             {"move_ms", F_INT64, &b->move_ms, 0, 600000}});
}

void read_devices(const toml::table &root, Scenario *sc)
{
    each_table(root, "devices", [&](const toml::table &dt) {
        ScDevice dev;
        // The model is taken by hand before the other fields, because its kind decides which
        // further keys the entry may have and who reads them.
        const toml::node *model = dt.get("model");
        if (model == nullptr)
            throw ReadFault{line_of(dt), "a device needs a 'model'"};
        if (!model->is_string())
            fail(*model, "'model' must be a text");
        dev.model = model->as_string()->get();
        const ModelKind *kind = mr_find(dev.model);
        if (kind == nullptr)
            fail(*model, "unknown device model '" + quote_value(dev.model) + "'");
        // The keys every entry may have; the rest are the model's own.
        read_fields(dt, "devices", {{"model", F_CUSTOM, nullptr, 0, 0},
                                    {"com", F_INT, &dev.com, 1, 256},
                                    {"can_node", F_INT, &dev.can_node, 1, 127}}, true);
        // The first reading let unknown keys pass. A kind without a reader of its own has no
        // further keys, so this second reading with just the shared ones refuses anything else.
        if (kind->read_params)
            kind->read_params(dt, &dev);
        else
            read_fields(dt, "devices", device_fields({}));
        std::string cause;
        // The check sees the scenario as read so far: the sections before the devices and the
        // devices listed earlier, but not this one, which is added only at the end. The order of
        // the entries can therefore matter to a kind that looks at other devices.
        if (kind->check && !kind->check(*sc, dev, &cause))
            throw ReadFault{line_of(dt), cause};
        // A given number is at least 1, so 0 still means that the key was left out. The same holds
        // for can_node below.
        if (kind->carrier == MODEL_SERIAL && dev.com == 0)
            throw ReadFault{line_of(dt), "device " + dev.model + " needs a 'com' number"};
        if (kind->carrier == MODEL_CAN_NODE && dev.can_node == 0)
            throw ReadFault{line_of(dt), "device " + dev.model + " needs a 'can_node' number"};
        // A device of either sort may have both numbers, so both are compared. The tests for 0
        // keep devices without a number from clashing with each other.
        for (const ScDevice &other : sc->devices) {
            if (dev.com != 0 && other.com == dev.com)
                fail(*dt.get("com"), "COM" + std::to_string(dev.com) + " is taken twice");
            if (dev.can_node != 0 && other.can_node == dev.can_node)
                fail(*dt.get("can_node"), "CAN node " + std::to_string(dev.can_node) + " is taken twice");
        }
        sc->devices.push_back(dev);
    });
}

// The longest time that a 'late', 'gap' or 'trickle' fault may ask for: one minute.
constexpr int64_t LATE_MAX_MS = 60000;
// At one burst every 5 ms, the largest flood comes to 65536 x 200, about 13 million bytes per
// second.
constexpr int64_t FLOOD_MAX_BYTES = 65536;
// A scenario is read whole before it is parsed: one larger than this is refused unread.
constexpr int64_t SCENARIO_FILE_MAX = int64_t(16) << 20;

// A device name of the scenario: "COMn" of a listed serial device, the name a listed model gives
// itself ("PMAC0"), "RTIO0" of the Dunlin board, or one of the substitutes of the frame-grabber
// libraries ("ZuVov", "raravevir") and of the motion wrapper library ("Brenhollow"), which every
// world has.
bool device_exists(const Scenario &sc, const std::string &name)
{
    // The fixed names are settled before the list is searched: "RTIO0" exists only with board 5
    // and "CAN" only with board 8, whatever devices are listed.
    if (name == "RTIO0")
        return sc.board == 5;
    if (name == "ZuVov" || name == "raravevir" || name == "Brenhollow")
        return true;
    if (name == "CAN")
        return sc.board == 8;
    for (const ScDevice &dev : sc.devices) {
        // The whole name is built and compared, so "com3" and "COM03" do not name the device on
        // COM 3.
        if (dev.com != 0 && name == "COM" + std::to_string(dev.com))
            return true;
        // A kind may have no device_name function, so both pointers are tested before the call.
        // The name is asked for per device, since it can differ between devices of one kind.
        const ModelKind *kind = mr_find(dev.model);
        if (kind && kind->device_name && name == kind->device_name(dev))
            return true;
        // A CAN node can be named only with board 8, even when the device has a node number.
        if (dev.can_node != 0 && sc.board == 8 && name == "CAN" + std::to_string(dev.can_node))
            return true;
    }
    return false;
}

// The values of faults that take one: a late answer's delay (a model sleeps that long inside the
// call), a code other than 0 (0 is success: the call would answer without doing its work), and the
// frame faults of the serial boards: a LEN byte, a report code (256 x n + code: n reports of it),
// the milliseconds between the bytes of an answer; and the pace of a device that never falls quiet.
void check_fault_value(const toml::table &ft, const SimFault &f)
{
    // The fault points at the value when there is one, else at the whole entry, because a value
    // left at its default can also be wrong for the kind. Each test below concerns its own kinds;
    // the value of any other kind is bound only by the field's range.
    const toml::node *at = ft.get("value") ? ft.get("value") : &ft;
    if (f.kind == FAULT_LATE && (f.value < 0 || f.value > LATE_MAX_MS))
        fail(*at, "a 'late' fault needs a 'value' between 0 and " + std::to_string(LATE_MAX_MS) + " ms");
    if (f.kind == FAULT_CODE && f.value == 0)
        fail(*at, "a 'code' fault needs a 'value' other than 0");
    if (f.kind == FAULT_LENGTH && (f.value < 0 || f.value > 255))
        fail(*at, "a 'length' fault's 'value' is the LEN byte sent: 0 to 255");
    // 769 is 3 x 256 + 1 and sends code 1 three times. 512 has no remainder, thus no code, and is
    // refused.
    if (f.kind == FAULT_REPORT && (f.value % 256 == 0 || f.value < 0 || f.value >= 256 * 256))
        fail(*at, "a 'report' fault's 'value' is the report code sent first (1 to 255; 256 x n + code sends n of them)");
    if (f.kind == FAULT_GAP && (f.value < 0 || f.value > LATE_MAX_MS))
        fail(*at, "a 'gap' fault's 'value' is the milliseconds between the answer's bytes: 0 to 60000");
    if ((f.kind == FAULT_FLOOD || f.kind == FAULT_FLOOD_AFTER) && (f.value < 1 || f.value > FLOOD_MAX_BYTES))
        fail(*at, "a 'flood' fault's 'value' is the junk bytes sent every 5 ms: 1 to 65536");
    if ((f.kind == FAULT_TRICKLE || f.kind == FAULT_TRICKLE_AFTER) && (f.value < 1 || f.value > LATE_MAX_MS))
        fail(*at, "a 'trickle' fault's 'value' is the milliseconds between its junk bytes: 1 to 60000");
}

void read_faults(const toml::table &root, Scenario *sc)
{
    each_table(root, "faults", [&](const toml::table &ft) {
        ScFault f;
        std::string kind;
        // Fields left out keep the defaults of SimFault. The kind is read as a word and translated
        // below.
        read_fields(ft, "faults", {{"device", F_TEXT, &f.device, 0, 0},
                                   {"kind", F_TEXT, &kind, 0, 0},
                                   {"from", F_INT64, &f.fault.from, 1, 1e15},
                                   {"times", F_INT64, &f.fault.times, 0, 1e15},
                                   {"value", F_INT64, &f.fault.value, -1e15, 1e15},
                                   {"address", F_INT64, &f.fault.address, -1, 65535},
                                   {"call", F_TEXT, &f.fault.call, 0, 0}});
        // The devices must have been read by now, since the name is looked up among them. A
        // missing 'device' gives the same fault as an unknown one.
        if (!ft.get("device") || !device_exists(*sc, f.device))
            throw ReadFault{line_of(ft), "a fault needs the 'device' of a listed device (\"COMn\", \"PMACn\", \"RTIO0\" on a Dunlin board, \"ZuVov\", \"raravevir\" or \"Brenhollow\")"};
        f.fault.kind = fp_kind_of(kind.c_str());
        if (f.fault.kind == FAULT_NONE)
            throw ReadFault{line_of(ft), "a fault needs a 'kind': drop, late, garble, echo, nak, hangup, noeol, register, "
                                         "code, checksum, length, report, gap, flood, trickle, floodafter or trickleafter"};
        // Runs after the kind is set, because the allowed values depend on it.
        check_fault_value(ft, f.fault);
        sc->faults.push_back(f);
    });
}

void read_settings(const toml::table &root, Scenario *sc)
{
    each_table(root, "settings", [&](const toml::table &st) {
        ScSetting s;
        read_fields(st, "settings", {{"device", F_TEXT, &s.device, 0, 0},
                                     {"name", F_TEXT, &s.name, 0, 0},
                                     {"value", F_REAL, &s.value, -1e15, 1e15}});
        // The same lookup as for faults, so it too needs the devices in place.
        if (!st.get("device") || !device_exists(*sc, s.device))
            throw ReadFault{line_of(st), "a setting needs the 'device' of a listed device (as a fault does)"};
        // The presence of the value is tested by its key, since 0 is a setting like any other.
        // Whether the device knows the name is not checked here.
        if (!st.get("name") || !st.get("value"))
            throw ReadFault{line_of(st), "a setting needs a 'name' and a 'value'"};
        // The line is kept with the setting because a refusal by the model comes only after the
        // TOML table is gone.
        s.line = line_of(st);
        sc->settings.push_back(s);
    });
}

std::string folder_of(const std::string &path)
{
    std::string dir;
    // Three cases: "a.toml" gives ".", "/a.toml" gives "/", and "sc/a.toml" gives "sc". The folder
    // is never empty, so its first character can be looked at below.
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        dir = ".";
    else if (slash == 0)
        dir = "/";
    else
        dir = path.substr(0, slash);
    if (dir[0] != '/') {
        std::string cwd;
        // "." is replaced by the working folder and "sc" hung on it. If the working folder cannot
        // be found the result stays relative, and so do the paths that absolute_in builds on it.
        if (pl_current_dir(cwd))
            dir = dir == "." ? cwd : cwd + "/" + dir;
    }
    return dir;
}

}  // namespace

// Works in three stages: the file is read whole into memory, parsed as TOML, then taken apart
// section by section into a local Scenario. The caller's record is written only on success and
// *error only on failure, so a failed reading leaves an earlier scenario as it was.
bool sc_read(const char *path, Scenario *scenario, std::string *error)
{
    // A null path becomes an empty name, which is reported as a file that does not exist.
    std::string name = path ? path : "";
    auto report_on = [&](const std::string &file, int64_t line, const std::string &cause) {
        *error = "Simulator: " + file + ":" + std::to_string(line) + ": " + cause;
        return false;
    };
    auto report = [&](int64_t line, const std::string &cause) { return report_on(name, line, cause); };
    // Only a plain file of a bounded size is read (and then handed to the TOML parser whole): a FIFO
    // would wait for a writer before the console can be stopped, a device or a huge file fill the
    // memory.
    FILE *in = name.empty() ? nullptr : pl_fopen_regular(name.c_str(), SCENARIO_FILE_MAX);
    if (in == nullptr) {
        // errno is saved at once, before the calls below can change it. With an empty name nothing
        // was opened and errno means nothing, so ENOENT stands in, as it does for an errno of 0.
        const int err = name.empty() || errno == 0 ? ENOENT : errno;
        // A file that could not be read is named by the whole path tried: a relative name is taken
        // from the working folder, which the user may not have thought of.
        const std::string tried = pl_path_from_here(name.c_str());
        // These two errors are worded here because the system's own texts for them would not tell
        // the user that the path names something other than a plain file.
        if (err == EINVAL || err == EISDIR)
            return report_on(tried, 0, "cannot read the scenario: not a file");
        if (err == EFBIG)
            return report_on(tried, 0,
                             "cannot read the scenario: larger than " + std::to_string(SCENARIO_FILE_MAX) + " bytes");
        return report_on(tried, 0, std::string("cannot read the scenario: ") + std::strerror(err));
    }
    std::string text;
    char block[4096];
    // A count of 0 ends the loop both at the end of the file and at an error. ferror tells them
    // apart, and must be asked before the stream is closed.
    for (size_t got; (got = std::fread(block, 1, sizeof block, in)) > 0;)
        text.append(block, got);
    const bool read_fault = std::ferror(in) != 0;
    std::fclose(in);
    if (read_fault)
        return report(0, "cannot read the scenario: read error");

    Scenario sc;
    sc.file = name;
    // Set before any section is read: the log, picture and configuration paths are all resolved
    // from this folder.
    sc.folder = folder_of(name);
    try {
        // Syntax errors are thrown by the parser before any field is looked at, so they are
        // reported ahead of every wrong key or value.
        toml::table root = toml::parse(text, name);
        std::string log_dir;
        // Every section is listed as F_CUSTOM so that a misspelt one, [camra] say, is refused as
        // an unknown key. A new section needs an entry here as well as its own reader.
        read_fields(root, "", {{"time_scale", F_REAL, &sc.time_scale, 1e-2, 1e6},
                               {"wavelength", F_REAL, &sc.wavelength_um, 0.1, 15},
                               {"log_dir", F_TEXT, &log_dir, 0, 0},
                               {"display", F_CUSTOM, nullptr, 0, 0},
                               {"instrument", F_CUSTOM, nullptr, 0, 0},
                               {"surface", F_CUSTOM, nullptr, 0, 0},
                               {"camera", F_CUSTOM, nullptr, 0, 0},
                               {"pzt", F_CUSTOM, nullptr, 0, 0},
                               {"light", F_CUSTOM, nullptr, 0, 0},
                               {"stage", F_CUSTOM, nullptr, 0, 0},
                               {"dunlin", F_CUSTOM, nullptr, 0, 0},
                               {"board", F_CUSTOM, nullptr, 0, 0},
                               {"can", F_CUSTOM, nullptr, 0, 0},
                               {"devices", F_CUSTOM, nullptr, 0, 0},
                               {"faults", F_CUSTOM, nullptr, 0, 0},
                               {"settings", F_CUSTOM, nullptr, 0, 0}});
        if (const toml::node *n = root.get("log_dir")) {
            std::string dir = absolute_in(sc.folder, log_dir);
            if (!pl_is_dir(dir.c_str()))
                fail(*n, "'log_dir': no folder " + quote_value(dir));
            sc.log_dir = dir;
        }
        if (const toml::table *t = table_at(root, "display"))
            read_display(*t, &sc);
        // The pointer is kept because a missing table is reported only at the end, after the
        // faults of the sections that are there. The board read here is needed later by
        // device_exists.
        const toml::table *instrument = table_at(root, "instrument");
        if (instrument != nullptr)
            read_instrument(*instrument, &sc);
        if (const toml::table *t = table_at(root, "surface"))
            read_surface(*t, &sc.surface);
        if (const toml::table *t = table_at(root, "camera"))
            read_camera(*t, &sc.camera);
        if (const toml::table *t = table_at(root, "pzt"))
            read_fields(*t, "pzt", {{"gain", F_REAL, &sc.pzt.gain_nm, 0, 1e3},
                                    {"nonlinearity", F_REAL, &sc.pzt.nonlinearity, -0.5, 0.5}});
        if (const toml::table *t = table_at(root, "light"))
            read_light(*t, &sc.light);
        if (const toml::table *t = table_at(root, "stage"))
            read_stage(*t, &sc.stage);
        if (const toml::table *t = table_at(root, "dunlin"))
            read_dunlin(*t, &sc.dunlin);
        if (const toml::table *t = table_at(root, "board"))
            read_board(*t, &sc.board_state);
        if (const toml::table *t = table_at(root, "can"))
            read_can(*t, &sc.can);
        // Placed after the camera section and outside its condition, so that a file without
        // [camera] also gets a mode.
        default_mode(&sc.camera);
        // This order is needed: a kind's check looks at the sections above, and faults and
        // settings may name only devices already in the list.
        read_devices(root, &sc);
        read_faults(root, &sc);
        read_settings(root, &sc);
        // An empty file, or one whose instrument was left out, describes no instrument to measure.
        if (instrument == nullptr)
            throw ReadFault{0, "a scenario needs an [instrument] table"};
    } catch (const toml::parse_error &e) {
        return report(int64_t(e.source().begin.line), std::string(e.description()));
    } catch (const ReadFault &f) {
        return report(f.line, f.cause);
    }
    *scenario = std::move(sc);
    return true;
}
