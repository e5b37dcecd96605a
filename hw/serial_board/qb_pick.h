// How a board command finds its code in the record's command set and sends it: the code per family,
// the request length from the set's table, and the exchanges most commands are made of.
#pragma once

#include <cstdint>

#include "config/sysinfo.h"

// A command's code in each set (QB1 on VOVE, QB2 on HVT, TRU, TFX); -1 where the set has none.
struct QbCodes {
    int16_t qb1, qb2, tru, tfx;
};

// What qb_pick gives for a family without the command when the operation then does nothing.
constexpr int32_t QB_NOTHING = -1;

// The code of the record's family in *code: 0; ERR_WRONG_INSTR_BOARD when the record is not a serial
// board; `missing` when its set has no such command.
int32_t qb_pick(const sysInfo *si, const QbCodes &codes, int32_t missing, uint8_t *code);
// What an operation returns when qb_pick gave no code: success for QB_NOTHING, else the pick's status.
inline int32_t qb_unsent(int32_t pick)
{
    return pick == QB_NOTHING ? 0 : pick;
}
// The request LEN of a code in the record's set (column req of its table).
uint8_t qb_len(const sysInfo *si, uint8_t code);
// One command without data, or with one byte, answered by an acknowledgement.
int32_t qb_ack(sysInfo *si, uint8_t code);
int32_t qb_ack_byte(sysInfo *si, uint8_t code, uint8_t byte);
// One command without data answered by a data reply whose first data byte is *value.
int32_t qb_read_byte(sysInfo *si, uint8_t code, uint8_t *value);
// The same for the command of the record's set (ERR_WRONG_INSTR_BOARD for a set without it): its data
// reply left in buffer (UR_FRAME_BYTES), first data byte at buffer[1], and the code in *code when asked;
// or its first data byte.
int32_t qb_query_codes(sysInfo *si, const QbCodes &codes, uint8_t *buffer, uint8_t *code = nullptr);
int32_t qb_read_byte_codes(sysInfo *si, const QbCodes &codes, uint8_t *value);
// A 16-bit and a 32-bit big-endian value of a reply (first byte at p).
uint16_t qb_u16(const uint8_t *p);
uint32_t qb_u32(const uint8_t *p);
// Puts a 16-bit value big-endian at p.
void qb_put_u16(uint8_t *p, uint16_t value);
