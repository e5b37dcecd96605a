// The Dunlin-board functions of BASIC as a console test types them, and what each says before its
// error while the board is not initialised (before power-on).
#pragma once

namespace dunlin_calls {

// Holds constant data only: each entry of kCalls pairs one BASIC statement, ready to be typed at
// the console, with the text expected ahead of its error. No entry refers to another, and the
// array takes its size from its initialiser, so adding a call needs no count changed.
struct Call {
    // Calls whose value is wanted are written as an assignment, to x or, for dunlin_read_eeprom,
    // to the string variable x$; the others stand alone as statements.
    const char *line;
    // The newlines belong to the text, the last one included. Where two lines are expected their
    // order counts: dunlin_change_zoom(1) gives the dunlinZoomCtrl failure first, then its own
    // message.
    const char *said;
};

// With inline, the source files including this header share one array.
inline const Call kCalls[] = {
    {"dunlin_change_shutter(1)", "dunlin_change_shutter: Dunlin board not initialised\n"},
    {"dunlin_change_zoom(1)",
     "dunlin_change_zoom: dunlinZoomCtrl failed: board not initialised\ndunlin_change_zoom: Dunlin board not initialised\n"},
    {"x = dunlin_instr_power_check()",
     "dunlinReadCtrlrFault failed: board not initialised\ndunlin_instr_power_check: Dunlin board not initialised\n"},
    {"x = dunlin_pzt_fault_check()", "dunlin_pzt_fault_check: Dunlin board not initialised\n"},
    {"dunlin_pzt_fault_reset()", "dunlin_pzt_fault_reset: Dunlin board not initialised\n"},
    {"dunlin_pzt_power(1)", "dunlin_pzt_power: Dunlin board not initialised\n"},
    {"x = dunlin_ramp_idle()", "dunlin_ramp_idle: Dunlin board not initialised\n"},
    {"dunlin_ramp_start(0)", "dunlin_ramp_start: Dunlin board not initialised\n"},
    {"x = dunlin_read_coherence_mode()", "dunlin_read_coherence_mode: Dunlin board not initialised\n"},
    {"x$ = dunlin_read_eeprom()",
     "Error reading instrument board type\ndunlin_read_eeprom: Dunlin board not initialised\n"},
    {"x = dunlin_read_llc()", "dunlin_read_llc: Dunlin board not initialised\n"},
    {"x = dunlin_read_pzt()", "dunlin_read_pzt: Dunlin board not initialised\n"},
    {"x = dunlin_read_pzt_power()", "dunlin_read_pzt_power: Dunlin board not initialised\n"},
    {"x = dunlin_read_shutter()", "dunlin_read_shutter: Dunlin board not initialised\n"},
    {"x = dunlin_read_surface_filter()", "dunlin_read_surface_filter: Dunlin board not initialised\n"},
    {"x = dunlin_read_zoom()", "dunlin_read_zoom: Dunlin board not initialised\n"},
    {"dunlin_write_llc(5)", "dunlin_write_llc: Dunlin board not initialised\n"},
    {"dunlin_write_llc_range(1)", "dunlin_write_llc_range: Dunlin board not initialised\n"},
    {"dunlin_write_pzt(0)", "dunlin_write_pzt: Dunlin board not initialised\n"},
    {"x = dunlin_zoom_check()", "dunlin_zoom_check: Dunlin board not initialised\n"},
    {"dunlin_zoom_fault_reset()", "dunlin_zoom_fault_reset: Dunlin board not initialised\n"},
};

}  // namespace dunlin_calls
