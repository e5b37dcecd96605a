// The seven variable tables with the firmware versions that have each row, and their lookups.
#include <cstddef>

#include "core/err.h"
#include "motion/pmac/pmac_vars.h"

namespace {

// Packs a version so that plain comparison orders it by major, then minor: V(2, 4) is 0x00020004,
// above V(2, 0) and below V(3, 0). The minor must fit in 16 bits, or it would spill into the
// major.
constexpr uint32_t V(uint32_t major, uint32_t minor)
{
    return (major << 16) | minor;
}
// The widest bounds a row can have. ANY admits even version 0.0, which lets a board's firmware
// variables be looked up before its version is known.
constexpr uint32_t ANY = 0, NEVER = 0xFFFFFFFF;

// One row: the letter, the number (per motor: base + step x motor), the type, and the versions
// from `from` to below `below`. A row may come more than once with other versions (the interrupt
// flag): the first whose versions hold wins.
struct Row {
    // The caller's number for the variable. Within a table the indexes rise without gaps, and
    // lookup() relies on that.
    uint16_t index;
    char letter;
    // The whole variable number where step is 0; otherwise the motor's share is added to it.
    uint16_t base;
    uint16_t step;
    // PMAC_LONG, PMAC_DOUBLE or PMAC_TEXT. The accessors compare it with the type they transfer.
    char type;
    // Inclusive: a row from V(2, 4) already holds for 2.4.
    uint32_t from = ANY;
    // Exclusive, so one row's end can be the next row's start with neither gap nor overlap.
    uint32_t below = NEVER;
};

constexpr char L = PMAC_LONG, D = PMAC_DOUBLE, S = PMAC_TEXT;

const Row kGeneral[] = {
    {0, 'P', 938, 0, L}, {1, 'P', 27, 0, L}, {2, 'P', 12, 0, L}, {3, 'P', 38, 0, L}, {4, 'P', 39, 0, L},
    {5, 'P', 965, 0, L}, {6, 'P', 966, 0, L}, {7, 'Q', 107, 0, L}, {8, 'P', 89, 0, L}, {9, 'P', 88, 0, L},
    {10, 'P', 87, 0, L, ANY, V(2, 0)}, {11, 'P', 86, 0, L, ANY, V(2, 0)}, {12, 'P', 85, 0, L},
    {13, 'P', 77, 0, L}, {14, 'P', 80, 0, L, ANY, V(2, 0)}, {15, 'P', 79, 0, L}, {16, 'P', 78, 0, L},
    {17, 'P', 67, 0, L}, {18, 'P', 56, 0, L, ANY, V(2, 0)}, {19, 'P', 21, 0, L}, {20, 'P', 22, 0, L},
    {21, 'P', 23, 0, L}, {22, 'P', 24, 0, L}, {23, 'P', 25, 0, L}, {24, 'P', 26, 0, L}, {25, 'P', 28, 0, L},
    {26, 'P', 29, 0, L}, {27, 'P', 912, 0, L}, {28, 'P', 913, 0, L}, {29, 'P', 914, 0, L}, {30, 'P', 915, 0, L},
    {31, 'P', 946, 0, L}, {32, 'P', 947, 0, L}, {33, 'P', 1, 0, L}, {34, 'P', 2, 0, L}, {35, 'P', 90, 0, L},
    {36, 'P', 91, 0, L}, {37, 'P', 92, 0, L}, {38, 'I', 51, 0, L}, {39, 'P', 958, 0, L}, {40, 'P', 962, 0, L},
    {41, 'P', 963, 0, L}, {42, 'P', 964, 0, L}, {43, 'M', 999, 0, L}, {44, 'M', 1010, 0, L, V(0, 7)},
    {45, 'M', 1011, 0, L, V(0, 7)}, {46, 'M', 1012, 0, L, V(0, 7)}, {47, 'M', 1013, 0, L, V(0, 7)},
    {48, 'I', 64, 0, L}, {49, 'I', 900, 0, L}, {50, 'I', 901, 0, L}, {51, 'I', 902, 0, L}, {52, 'I', 903, 0, L},
    {53, 'I', 907, 0, L}, {54, 'I', 905, 0, L}, {55, 'I', 909, 0, L}, {56, 'P', 73, 0, L, V(2, 2)},
    {57, 'P', 74, 0, L, V(2, 2)}, {58, 'P', 87, 0, L, V(3, 0)}, {59, 'P', 93, 0, L, V(3, 0)},
    {60, 'P', 86, 0, L, V(3, 0)}, {61, 'M', 1009, 0, L, V(3, 1)}, {62, 'M', 986, 0, L, V(3, 2)},
    {63, 'M', 987, 0, L, V(3, 2)},
};

// Index 8 has three rows with touching ranges: M113 from 2.0, M513 from 2.4 and M813 from 3.0, and
// none below 2.0. They push index 9 to position 11, so its lookup has to scan from the start.
const Row kInterrupt[] = {
    {0, 'M', 112, 0, L}, {1, 'M', 111, 0, L}, {2, 'P', 995, 0, L}, {3, 'P', 996, 0, L}, {4, 'P', 997, 0, L},
    {5, 'P', 987, 0, L}, {6, 'P', 975, 0, L}, {7, 'P', 976, 0, L},
    {8, 'M', 113, 0, L, V(2, 0), V(2, 4)}, {8, 'M', 513, 0, L, V(2, 4), V(3, 0)}, {8, 'M', 813, 0, L, V(3, 0)},
    {9, 'M', 1002, 0, L, V(2, 0)},
};

// From firmware 2.0 only indexes 0, 1, 4 and 21 remain. The other rows stay so that asking for
// them gives ERR_MC_WRONG_VERSION and not ERR_MC_VAR_NOT_DEFINED.
const Row kJoystick[] = {
    {0, 'P', 71, 0, L}, {1, 'P', 72, 0, L}, {2, 'P', 73, 0, L, ANY, V(2, 0)}, {3, 'P', 74, 0, L, ANY, V(2, 0)},
    {4, 'P', 75, 0, L}, {5, 'P', 76, 0, L, ANY, V(2, 0)}, {6, 'P', 68, 0, L, ANY, V(2, 0)},
    {7, 'P', 69, 0, L, ANY, V(2, 0)}, {8, 'P', 60, 0, L, ANY, V(2, 0)}, {9, 'P', 59, 0, L, ANY, V(2, 0)},
    {10, 'P', 58, 0, L, ANY, V(2, 0)}, {11, 'P', 57, 0, L, ANY, V(2, 0)}, {12, 'P', 949, 0, D, ANY, V(2, 0)},
    {13, 'P', 956, 0, D, ANY, V(2, 0)}, {14, 'P', 70, 0, L, ANY, V(2, 0)}, {15, 'P', 65, 0, L, ANY, V(2, 0)},
    {16, 'P', 929, 0, D, ANY, V(2, 0)}, {17, 'P', 930, 0, D, ANY, V(2, 0)}, {18, 'P', 931, 0, D, ANY, V(2, 0)},
    {19, 'P', 932, 0, D, ANY, V(2, 0)}, {20, 'P', 62, 0, L, ANY, V(2, 0)}, {21, 'P', 52, 0, L},
};

// No row may get version limits while mc_pmac_lookup_action_var() passes 0.0 as the firmware: a
// row with a lower bound would never match.
const Row kAction[] = {
    {0, 'P', 30, 0, L}, {1, 'P', 31, 0, L}, {2, 'P', 32, 0, L}, {3, 'P', 950, 0, L}, {4, 'P', 951, 0, L},
    {5, 'P', 952, 0, L}, {6, 'P', 953, 0, L}, {7, 'P', 954, 0, L}, {8, 'P', 955, 0, L},
};

// Indexes 0 to 3 are the only text rows in these tables, each holding four characters packed in
// one variable. The last three rows need firmware 3.0.
const Row kConfig[] = {
    {0, 'P', 3, 0, S}, {1, 'P', 4, 0, S}, {2, 'P', 5, 0, S}, {3, 'P', 6, 0, S}, {4, 'P', 7, 0, L},
    {5, 'P', 8, 0, L}, {6, 'P', 9, 0, L}, {7, 'P', 10, 0, L}, {8, 'P', 33, 0, L}, {9, 'P', 34, 0, L},
    {10, 'P', 35, 0, L}, {11, 'P', 36, 0, L}, {12, 'P', 37, 0, L}, {13, 'P', 62, 0, L, V(3, 0)},
    {14, 'P', 80, 0, L, V(3, 0)}, {15, 'M', 1008, 0, L, V(3, 0)},
};

// Per motor: Ixx07 is base 7 step 100; I9n2 base 902 step 10; P(966 + n) base 966 step 1.
constexpr uint16_t XX = 100, NN = 10, N1 = 1;

// The three steps at work: index 0 of motor 8 is I807 (7 + 800), index 28 of motor 2 is I922 (902
// + 20), and index 96 of motor 1 is P967 (966 + 1). Indexes 99 and 100 share one variable, the
// first from 1.0 up to 1.4 and the second from 1.4 on.
const Row kMotor[] = {
    {0, 'I', 7, XX, L}, {1, 'I', 8, XX, L}, {2, 'I', 9, XX, L},
    {3, 'M', 1, XX, L}, {4, 'M', 20, XX, L}, {5, 'M', 21, XX, L}, {6, 'M', 22, XX, L}, {7, 'M', 30, XX, L},
    {8, 'M', 31, XX, L}, {9, 'M', 32, XX, L}, {10, 'M', 33, XX, L}, {11, 'M', 35, XX, L}, {12, 'M', 40, XX, L},
    {13, 'M', 42, XX, L}, {14, 'M', 45, XX, L}, {15, 'M', 62, XX, L}, {16, 'M', 64, XX, L}, {17, 'M', 66, XX, L},
    {18, 'M', 69, XX, L}, {19, 'M', 67, XX, L}, {20, 'M', 75, XX, L}, {21, 'M', 72, XX, D},
    {22, 'I', 13, XX, L}, {23, 'I', 14, XX, L}, {24, 'I', 22, XX, D}, {25, 'I', 25, XX, L}, {26, 'I', 26, XX, L},
    {27, 'I', 23, XX, D}, {28, 'I', 902, NN, L}, {29, 'I', 903, NN, L}, {30, 'I', 908, NN, L},
    {31, 'I', 30, XX, L}, {32, 'I', 31, XX, L}, {33, 'I', 32, XX, L}, {34, 'I', 33, XX, L}, {35, 'I', 34, XX, L},
    {36, 'I', 35, XX, L}, {37, 'I', 38, XX, D}, {38, 'I', 39, XX, D}, {39, 'I', 36, XX, D}, {40, 'I', 37, XX, D},
    {41, 'I', 0, XX, L}, {42, 'I', 16, XX, D}, {43, 'I', 17, XX, D}, {44, 'I', 15, XX, D}, {45, 'I', 19, XX, D},
    {46, 'I', 86, XX, L}, {47, 'I', 3, XX, L}, {48, 'I', 4, XX, L}, {49, 'I', 900, NN, L},
    {50, 'P', 50, XX, D}, {51, 'P', 51, XX, L}, {52, 'P', 52, XX, L}, {53, 'P', 53, XX, D}, {54, 'P', 54, XX, D},
    {55, 'P', 55, XX, D}, {56, 'P', 56, XX, L}, {57, 'P', 57, XX, L}, {58, 'P', 58, XX, L}, {59, 'P', 59, XX, L},
    {60, 'P', 60, XX, D}, {61, 'P', 61, XX, L}, {62, 'P', 62, XX, L}, {63, 'P', 63, XX, L}, {64, 'P', 64, XX, L},
    {65, 'P', 65, XX, L}, {66, 'P', 66, XX, L}, {67, 'P', 67, XX, D}, {68, 'P', 68, XX, L}, {69, 'P', 69, XX, L},
    {70, 'P', 28, XX, D}, {71, 'P', 29, XX, D}, {72, 'P', 30, XX, L}, {73, 'P', 31, XX, L}, {74, 'P', 32, XX, L},
    {75, 'P', 40, XX, L}, {76, 'P', 41, XX, L}, {77, 'P', 42, XX, L}, {78, 'P', 70, XX, L}, {79, 'P', 71, XX, L},
    {80, 'P', 33, XX, L}, {81, 'P', 34, XX, L}, {82, 'P', 35, XX, L}, {83, 'P', 36, XX, D}, {84, 'P', 37, XX, D},
    {85, 'P', 38, XX, D}, {86, 'P', 39, XX, D}, {87, 'P', 43, XX, L}, {88, 'P', 44, XX, L}, {89, 'P', 45, XX, L},
    {90, 'P', 46, XX, D}, {91, 'P', 47, XX, D}, {92, 'P', 48, XX, D}, {93, 'P', 49, XX, D},
    {94, 'I', 11, XX, L}, {95, 'I', 12, XX, L}, {96, 'P', 966, N1, L}, {97, 'I', 65, XX, L},
    {98, 'M', 37, XX, L, V(1, 4)}, {99, 'P', 7, XX, L, V(1, 0), V(1, 4)}, {100, 'P', 7, XX, L, V(1, 4)},
    {101, 'P', 12, XX, L, V(1, 4)}, {102, 'I', 69, XX, L}, {103, 'I', 904, NN, L}, {104, 'I', 905, NN, L},
    {105, 'I', 906, NN, L}, {106, 'I', 907, NN, L}, {107, 'I', 64, XX, L}, {108, 'I', 1, XX, L},
    {109, 'I', 2, XX, L}, {110, 'I', 29, XX, L}, {111, 'I', 79, XX, L}, {112, 'I', 70, XX, L},
    {113, 'I', 71, XX, L}, {114, 'I', 72, XX, L}, {115, 'I', 80, XX, L}, {116, 'I', 81, XX, L},
    {117, 'I', 83, XX, L}, {118, 'M', 97, XX, L, V(2, 2)},
};

// The same variable can change type with the firmware. Base 6 is a long at index 6 below 1.0 and a
// double at index 48 from 1.0. Base 14 is a long at index 25 below 1.0 and a double at index 50
// from 2.1, with no row for the versions between.
const Row kMotorConfig[] = {
    {0, 'P', 0, XX, L}, {1, 'P', 1, XX, L}, {2, 'P', 2, XX, L}, {3, 'P', 3, XX, D}, {4, 'P', 4, XX, D},
    {5, 'P', 5, XX, L}, {6, 'P', 6, XX, L, ANY, V(1, 0)}, {7, 'P', 7, XX, L, ANY, V(1, 0)}, {8, 'P', 8, XX, L},
    {9, 'P', 9, XX, L}, {10, 'P', 10, XX, L}, {11, 'P', 11, XX, L}, {12, 'P', 12, XX, L, ANY, V(1, 0)},
    {13, 'P', 13, XX, L, ANY, V(1, 0)}, {14, 'P', 16, XX, L}, {15, 'P', 17, XX, L}, {16, 'P', 18, XX, L},
    {17, 'P', 19, XX, L}, {18, 'P', 20, XX, L}, {19, 'P', 21, XX, L}, {20, 'P', 22, XX, D},
    {21, 'P', 23, XX, D}, {22, 'P', 24, XX, D}, {23, 'P', 25, XX, D}, {24, 'P', 26, XX, D},
    {25, 'P', 14, XX, L, ANY, V(1, 0)}, {26, 'P', 15, XX, D}, {27, 'P', 27, XX, L},
    {28, 'P', 77, XX, L, ANY, V(1, 0)}, {29, 'P', 78, XX, L, ANY, V(1, 0)}, {30, 'P', 79, XX, L, ANY, V(1, 0)},
    {31, 'P', 80, XX, L, ANY, V(1, 0)}, {32, 'P', 81, XX, L}, {33, 'P', 82, XX, L, ANY, V(1, 0)},
    {34, 'P', 83, XX, L}, {35, 'P', 84, XX, L, ANY, V(3, 0)}, {36, 'P', 85, XX, D}, {37, 'P', 86, XX, L},
    {38, 'P', 87, XX, L}, {39, 'P', 88, XX, L}, {40, 'P', 89, XX, L}, {41, 'P', 90, XX, L},
    {42, 'P', 91, XX, D}, {43, 'P', 92, XX, D}, {44, 'P', 93, XX, L}, {45, 'P', 73, XX, D},
    {46, 'P', 74, XX, D}, {47, 'P', 72, XX, D}, {48, 'P', 6, XX, D, V(1, 0)}, {49, 'P', 82, XX, L, V(1, 0)},
    {50, 'P', 14, XX, D, V(2, 1)},
};

// Finds the row of an index that fits the firmware. If the index exists but no version fits, its
// first row is still written to the outputs together with ERR_MC_WRONG_VERSION, so callers must
// look at the result before using them. N comes from the array, so a table can grow without a
// separate count.
template <size_t N>
int32_t lookup(const Row (&table)[N], uint32_t index, uint16_t motor, uint16_t major, uint16_t minor, char *letter,
               uint16_t *number, char *type)
{
    const uint32_t version = V(major, minor);
    const Row *found = nullptr;
    // The rows stand in index order, one a row except where versions differ: start at the index.
    const size_t first = index < N && table[index].index == index ? index : 0;
    // Starting at the index can't miss an earlier row of the same index: with rising, gapless
    // indexes, its first row never stands before that position. A gap in a table would break this.
    for (size_t i = first; i < N; ++i) {
        const Row &row = table[i];
        if (row.index != index)
            continue;
        // Remembers that the index exists, which tells a wrong version from an unknown index after
        // the loop.
        if (found == nullptr)
            found = &row;
        // Interrupt index 8 on firmware 2.4: the M113 row ends below 2.4 and fails, the M513 row
        // starts at 2.4 and is taken.
        if (version >= row.from && version < row.below) {
            found = &row;
            break;
        }
    }
    if (found == nullptr) {
        // Each output is optional. An unknown index overwrites those given with values no row has,
        // so nothing stale remains.
        if (letter) *letter = 0;
        if (number) *number = 0xFFFF;
        if (type) *type = 0;
        return ERR_MC_VAR_NOT_DEFINED;
    }
    if (letter) *letter = found->letter;
    // The product is computed as int and then narrowed. With motors up to 8 and these bases and
    // steps, the result stays far below 65535.
    if (number) *number = uint16_t(found->base + found->step * motor);
    if (type) *type = found->type;
    // Tested again because found may be just the first row of the index. General index 10 on
    // firmware 2.0 yields 'P' and 87 with ERR_MC_WRONG_VERSION.
    return (version >= found->from && version < found->below) ? 0 : ERR_MC_WRONG_VERSION;
}

// Motors count from 1. Motor 0 would leave the bare base, such as I7, which belongs to no motor in
// the table.
bool motor_ok(uint16_t motor)
{
    return motor >= 1 && motor <= 8;
}

}  // namespace

// letter, number and type may each be null; the board table passes a null type because it needs
// only the name.
int32_t mc_pmac_lookup_general_var(uint32_t index, uint16_t major, uint16_t minor, char *letter, uint16_t *number,
                                   char *type)
{
    return lookup(kGeneral, index, 0, major, minor, letter, number, type);
}

int32_t mc_pmac_lookup_interrupt_var(uint32_t index, uint16_t major, uint16_t minor, char *letter, uint16_t *number,
                                     char *type)
{
    return lookup(kInterrupt, index, 0, major, minor, letter, number, type);
}

int32_t mc_pmac_lookup_joy_var(uint32_t index, uint16_t major, uint16_t minor, char *letter, uint16_t *number,
                               char *type)
{
    return lookup(kJoystick, index, 0, major, minor, letter, number, type);
}

int32_t mc_pmac_lookup_config_var(uint32_t index, uint16_t major, uint16_t minor, char *letter, uint16_t *number,
                                  char *type)
{
    return lookup(kConfig, index, 0, major, minor, letter, number, type);
}

// Version 0.0 satisfies every action row, since all of them start at ANY.
int32_t mc_pmac_lookup_action_var(uint32_t index, char *letter, uint16_t *number, char *type)
{
    return lookup(kAction, index, 0, 0, 0, letter, number, type);
}

int32_t mc_pmac_lookup_motor_var(uint32_t index, uint16_t motor, uint16_t major, uint16_t minor, char *letter,
                                 uint16_t *number, char *type)
{
    // Returns before lookup() runs, so the outputs keep their old contents here, unlike after an
    // unknown index.
    if (!motor_ok(motor))
        return ERR_PARAM_OUT_OF_RANGE;
    return lookup(kMotor, index, motor, major, minor, letter, number, type);
}

int32_t mc_pmac_lookup_motor_config_var(uint32_t index, uint16_t motor, uint16_t major, uint16_t minor, char *letter,
                                        uint16_t *number, char *type)
{
    // Same range rule as for the motor variables, and the outputs are again left untouched.
    if (!motor_ok(motor))
        return ERR_PARAM_OUT_OF_RANGE;
    return lookup(kMotorConfig, index, motor, major, minor, letter, number, type);
}
