// Reading the fields of a scenario's TOML tables: the checked readers that the scenario reader and
// the device models' own readers share, each stopping at the first fault with the line it is on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <toml++/toml.h>

namespace sc_fields {

// Why the reading stopped: the message and the line it points at.
struct ReadFault {
    int64_t line;
    std::string cause;
};

// How a field is read.
enum FieldKind { F_REAL, F_INT, F_INT64, F_BOOL, F_TEXT, F_CUSTOM };

struct Field {
    const char *name;
    FieldKind kind;
    void *dest;       // null for F_CUSTOM: read by the section's own code
    double lo, hi;    // range of numbers
};

// The longest part of an offending value a message quotes.
constexpr size_t QUOTED_MAX = 80;

int64_t line_of(const toml::node &node);
// A value as a message quotes it: its first QUOTED_MAX characters (then "..."), control
// characters shown as '?', so that a message stays one readable line.
std::string quote_value(const std::string &value);
[[noreturn]] void fail(const toml::node &node, const std::string &cause);
std::string number_text(double v);
// A finite number, a whole number, and a range check, each stopping the reading when wrong.
double real_of(const toml::node &node, const char *name);
int64_t int_of(const toml::node &node, const char *name);
void check_range(const toml::node &node, const char *name, double v, double lo, double hi);
// Reads the fields of a table: unknown keys (unless others_allowed) and wrong types stop the reading.
void read_fields(const toml::table &table, const char *section, const std::vector<Field> &fields,
                 bool others_allowed = false);
// The fields of a [[devices]] entry that a model's own reader reads: its own, and the keys every
// entry has (model, com, can_node), which the scenario reader has read already.
std::vector<Field> device_fields(std::vector<Field> own);
// The table under a key, null when absent; a fault when it is not a table.
const toml::table *table_at(const toml::table &parent, const char *key);
// A fixed-length list of numbers, each within the range.
void read_reals(const toml::node &node, const char *name, double *out, size_t count, double lo, double hi);
// Two whole numbers from 0 to 65535 (a version's major and minor, say).
void read_whole_pair(const toml::node &node, const char *name, int32_t *out);

// Every element of an array of tables, or a fault naming the key.
template <typename Fn>
void each_table(const toml::table &parent, const char *key, Fn fn)
{
    const toml::node *node = parent.get(key);
    if (node == nullptr)
        return;
    const toml::array *array = node->as_array();
    if (array == nullptr)
        fail(*node, std::string("'") + key + "' must be a list of tables ([[" + key + "]])");
    for (const toml::node &item : *array) {
        if (!item.is_table())
            fail(item, std::string("each '") + key + "' must be a table");
        fn(*item.as_table());
    }
}

}  // namespace sc_fields
