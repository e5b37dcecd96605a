// A Dunlin controller board for tests: an in-process register device (registered with the
// register-access layer) that keeps the board's registers and ramp memory, moves a zoom, logs
// every access and fails the accesses a test picks.
//
//   DunlinBoardDouble board;          // registered as device 0 until destroyed
//   board.zoomArrivesAfter = -1;      // a zoom that never arrives
//   ... run the code under test ...
//   EXPECT_EQ(board.writes_to(0).back(), 0x08);
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

struct rtioRequest;

class DunlinBoardDouble {
public:
    struct Access {
        bool write;
        uint32_t reg;
        uint8_t value;  // written, or answered
        bool failed;    // the access was failed on purpose
    };

    explicit DunlinBoardDouble(int32_t device_number = 0);
    ~DunlinBoardDouble();
    DunlinBoardDouble(const DunlinBoardDouble &) = delete;
    DunlinBoardDouble &operator=(const DunlinBoardDouble &) = delete;

    // ---- what the board shows (register map of the board's manual) ----
    uint8_t motorStatus = 0xC0;   // read register 0: bit 6 and bit 7 = both supplies good
    uint8_t rampStatus = 0x00;    // read register 1: bit 1 busy, 2 stack, 4 ground, 6 high voltage off
    uint8_t versions = 0x31;      // read register 12
    uint8_t boardType = 5;        // read register 13
    uint8_t opticsStatus = 0x00;  // read register 14: bit 1 filter, bit 2 shutter
    uint16_t rampAddress = 0;     // read registers 4 (low) and 5 (high)
    // Reads of register 0 after a drive command until the zoom arrives (-1: never); the zoom trips
    // on over-current instead when overCurrentOnMove is set.
    int zoomArrivesAfter = 1;
    bool overCurrentOnMove = false;

    // ---- failures: return an error number for an access to fail it (0 lets it through) ----
    std::function<int(const Access &)> fail;
    // Fails every access to the register in that direction from the nth on (0: the first).
    void fail_from(bool write, uint32_t reg, int nth = 0, int error = 5);

    // ---- what the board received ----
    std::vector<Access> log;
    std::vector<uint16_t> memory = std::vector<uint16_t>(65536, 0);  // ramp memory words
    // Every value written to a register, in order (failed writes left out).
    std::vector<uint8_t> writes_to(uint32_t reg) const;
    // Every complete 16-bit PZT output written (register 14 then 15).
    std::vector<uint16_t> pzt_outputs() const;
    // The value last written to the register (or -1).
    int last_write(uint32_t reg) const;
    // Number of accesses that were register-page writes (registers 10 and 11).
    size_t page_writes() const;
    void clear_log() { log.clear(); }

private:
    static int handle(void *context, uint32_t code, rtioRequest *request);
    int access(bool write, uint32_t reg, uint32_t *value);

    int32_t device_;
    uint16_t page_ = 0;
    int lastDrive_ = 0;
    bool zoomMoving_ = false;
    int zoomReadsLeft_ = 0;   // reads until arrival; negative: never
    int zoomTarget_ = 0;
};
