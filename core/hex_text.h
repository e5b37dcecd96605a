// Texts for the record dumps: bytes in hexadecimal and the phase-resolution names.
#pragma once

// "0x" and two upper-case hex digits for each of count bytes from address on, in steps of stride
// bytes (-1 walks backwards); "0x*" when the text would pass 99 characters. One static buffer,
// valid until the next call.
const char *u_hex_text(const void *address, int count, int stride);
// The bit pattern of a float / double, most significant byte first.
const char *u_hex_float(float value);
const char *u_hex_double(double value);
// "%s (%d)": "LO", "HI", "SUPER" for 0, 1, 2, else "UNKNOWN", and the selector. One static buffer.
const char *u_phase_res_name(int selector);
