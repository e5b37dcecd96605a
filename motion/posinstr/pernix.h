// The Pernix interferometer board: its configuration file and record, the driver's state record,
// the board's registers and the printouts of configuration and status.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

constexpr int32_t PERNIX_CHANNELS = 3;
constexpr int32_t PERNIX_LABEL_MAX = 10;
constexpr int32_t PERNIX_LINE_MAX = 100;      // characters of a file line, its line feed counted
constexpr int32_t PERNIX_EMPTY_COUNT = 0x7FFFFFFF;

// Diagnostic options: bit 0 prints read failures, bit 1 the configuration at initialisation.
enum : uint32_t { PERNIX_DIAG_READ_FAILURES = 1u, PERNIX_DIAG_CONFIG = 2u };

struct pernixChannel {
    uint32_t id;            // 1 to 3; 0 = not defined
    uint32_t disabled;
    uint32_t average;       // 1 = in the average
    uint32_t output_type;
    uint32_t polarity;
    uint32_t resolution;    // 0 to 3
    uint32_t filter;        // filter cutoff code 0 to 7
    uint32_t data_rate;     // nominal data rate code 0 to 3
    double scale;           // -99 to 99
    char label[PERNIX_LABEL_MAX + 1];
};

struct pernixConfig {
    uint32_t diag_opts;     // option n sets bit n - 1
    uint32_t average;       // the file has an AvgChannels statement
    uint32_t primary;       // the first enabled channel defined; 0 = none
    pernixChannel channel[PERNIX_CHANNELS];
};

// One channel's status record.
struct pernixChanStatus {
    uint32_t channel;
    uint8_t disabled, average;
    uint8_t pll_error, velocity_error, filter_overflow, glitch, meas_lost, ref_lost, phase_overflow;
    uint8_t any_error;
};
static_assert(sizeof(pernixChanStatus) == 16);

struct pernixGenStatus {
    uint8_t int_pending, dll0_locked, dll1_locked, pll_locked, ref_present, pll_error, meas_error;
};
static_assert(sizeof(pernixGenStatus) == 7);

// The driver's state, one zeroed allocation owned through posInstrBuffer.
struct pernixState {
    pernixConfig config;
    uint16_t control[PERNIX_CHANNELS];
    uint8_t general;
    uint8_t chan_status[PERNIX_CHANNELS];
    int32_t count[PERNIX_CHANNELS];
    pernixGenStatus gen;
    pernixChanStatus chan[PERNIX_CHANNELS];
};

// Board registers.
enum : uint32_t {
    PERNIX_REG_COMMAND = 0,       // write 32: 8 at initialisation; 1, 2, 4 select a channel
    PERNIX_REG_GENERAL = 0,       // read 8
    PERNIX_REG_SETUP0 = 16,       // 16, 20, 24: 0 at initialisation
    PERNIX_REG_SETUP3 = 28,       // 448 at initialisation
};
constexpr uint32_t PERNIX_INIT_COMMAND = 8;
constexpr uint32_t PERNIX_INIT_SETUP3 = 448;

// ---- the configuration file (pernix_config.cpp) ----
// Reads the file into *config (zeroed first). ERR_CANT_OPEN_FILE or ERR_PERNIX_CONFIG with the
// error text in *error (a line longer than PERNIX_LINE_MAX is refused at its first character past
// it); ERR_INVALID_PARAM without a name or record; ERR_WEXHAVEN_ABORTED when the user asks to stop
// while it reads.
int32_t pernix_read_config_file(const char *path, pernixConfig *config, std::string *error);
// The control word a channel's configuration programs.
uint16_t pernix_control_word(const pernixChannel &channel);

// ---- printouts (pernix_print.cpp), each written in one piece ----
void pernix_print_config(FILE *stream, const pernixConfig *config);
void pernix_print_chan_status(FILE *stream, const pernixChanStatus *status, bool strength_read, uint16_t strength);
void pernix_print_gen_status(FILE *stream, const pernixGenStatus *status);

// ---- the board (pi_pernix_board.cpp) ----
int32_t pernix_open_board(int32_t board, int64_t *handle, pernixState **state);
int32_t pernix_program(int64_t handle, pernixState *state);
int32_t pernix_close_board(int64_t *handle, pernixState **state);
int32_t pernix_read_count(int64_t handle, pernixState *state, uint32_t channel, int32_t *count);
int32_t pernix_read_chan_status(int64_t handle, pernixState *state, uint32_t channel, pernixChanStatus *status);
int32_t pernix_read_strength(int64_t handle, uint32_t channel, uint16_t *strength);
int32_t pernix_read_gen_status(int64_t handle, pernixState *state, pernixGenStatus *status);
int32_t pernix_select_channel(int64_t handle, uint32_t channel);
