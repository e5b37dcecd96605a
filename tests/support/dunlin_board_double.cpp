// A Dunlin controller board for tests, registered as an in-process register device.
#include "support/dunlin_board_double.h"

#include <memory>

#include "core/rtio.h"
#include "core/rtio_devices.h"

// Keeps a board's registers, paged memory and zoom motor in process and answers register requests
// through the rtio device table. Requests enter at handle, which filters them and passes them to
// access; there the fail hook may refuse one before any state changes. Accesses reaching that
// point are logged, and the query methods rebuild what the driver did from the log, skipping
// failed writes. Registration passes a raw pointer to this object, so it must stay in place until
// its destructor unregisters it.
DunlinBoardDouble::DunlinBoardDouble(int32_t device_number) : device_(device_number)
{
    rtio_register_device(device_, &DunlinBoardDouble::handle, this);
}

DunlinBoardDouble::~DunlinBoardDouble()
{
    rtio_unregister_device(device_);
}

void DunlinBoardDouble::fail_from(bool write, uint32_t reg, int nth, int error)
{
    // The counter is shared by copies of the closure and counts matching accesses only. With nth
    // 2, two matches succeed and the third and later ones fail.
    auto seen = std::make_shared<int>(0);
    fail = [=](const Access &a) {
        if (a.write != write || a.reg != reg)
            return 0;
        return (*seen)++ >= nth ? error : 0;
    };
}

int DunlinBoardDouble::handle(void *context, uint32_t code, rtioRequest *r)
{
    auto *self = static_cast<DunlinBoardDouble *>(context);
    if (code != 0x9C4A2800u)
        return 22;  // EINVAL: not the register request
    if (r->operation != 1 && r->operation != 4)
        return 22;  // the board has 8-bit registers only
    return self->access(r->operation == 4, r->address, &r->value);
}

int DunlinBoardDouble::access(bool write, uint32_t reg, uint32_t *value)
{
    Access a{write, reg, static_cast<uint8_t>(write ? (*value & 0xFF) : 0), false};
    if (fail) {
        if (int error = fail(a)) {
            // A refused access is logged but leaves registers, motor and the caller's value
            // untouched.
            a.failed = true;
            log.push_back(a);
            return error;
        }
    }
    if (write) {
        uint8_t v = a.value;
        if (reg == 0) {
            // A motor that is already driven one way keeps going when the other bits change.
            int drive = v & 0x03;
            if (drive != lastDrive_) {
                lastDrive_ = drive;
                zoomMoving_ = drive != 0;
                if (zoomMoving_) {
                    // Drive 1 heads for the position reported as 0x04; 2 or 3 head for the one
                    // reported as 0x08.
                    zoomTarget_ = drive == 1 ? 0 : 1;
                    zoomReadsLeft_ = zoomArrivesAfter;
                    motorStatus &= static_cast<uint8_t>(~0x0C);  // leaving both positions
                }
            }
        } else if (reg == 10) {
            page_ = static_cast<uint16_t>((page_ & 0xFF00) | v);
        } else if (reg == 11) {
            page_ = static_cast<uint16_t>((page_ & 0x00FF) | (v << 8));
        } else if (reg >= 16 && reg < 32) {
            // Each page shows eight 16-bit words, low byte at the even register. Page 3, register
            // 19 is the high byte of word 3 * 8 + 1 = 25. The mask wraps addresses past 65535.
            uint16_t &word = memory[(uint32_t(page_) * 8 + (reg - 16) / 2) & 0xFFFF];
            word = (reg % 2 == 0) ? static_cast<uint16_t>((word & 0xFF00) | v)
                                  : static_cast<uint16_t>((word & 0x00FF) | (v << 8));
        }
        log.push_back(a);
        return 0;
    }
    uint8_t v = 0;
    switch (reg) {
    case 0:
        if (zoomMoving_) {
            // Time advances by status reads: with zoomArrivesAfter 2, two reads show the motor
            // under way and the third shows arrival. A negative count never arrives, nor does a
            // move while overCurrentOnMove is set.
            if (overCurrentOnMove) {
                motorStatus |= 0x10;
            } else if (zoomReadsLeft_ == 0) {
                motorStatus |= zoomTarget_ == 0 ? 0x04 : 0x08;
                zoomMoving_ = false;
            } else if (zoomReadsLeft_ > 0) {
                --zoomReadsLeft_;
            }
        }
        v = motorStatus;
        break;
    case 1: v = rampStatus; break;
    case 4: v = static_cast<uint8_t>(rampAddress & 0xFF); break;
    case 5: v = static_cast<uint8_t>(rampAddress >> 8); break;
    case 12: v = versions; break;
    case 13: v = boardType; break;
    case 14: v = opticsStatus; break;
    default:
        if (reg >= 16 && reg < 32) {
            uint16_t word = memory[(uint32_t(page_) * 8 + (reg - 16) / 2) & 0xFFFF];
            v = static_cast<uint8_t>(reg % 2 == 0 ? word & 0xFF : word >> 8);
        }
        break;
    }
    a.value = v;
    log.push_back(a);
    *value = v;
    return 0;
}

std::vector<uint8_t> DunlinBoardDouble::writes_to(uint32_t reg) const
{
    std::vector<uint8_t> values;
    for (const Access &a : log)
        if (a.write && !a.failed && a.reg == reg)
            values.push_back(a.value);
    return values;
}

std::vector<uint16_t> DunlinBoardDouble::pzt_outputs() const
{
    std::vector<uint16_t> values;
    // Here -1 means no low byte is pending. Writing 0x34 to register 14, then 0x12 to 15, yields
    // 0x1234; a high byte without a low one is ignored.
    int low = -1;
    for (const Access &a : log) {
        if (!a.write || a.failed)
            continue;
        if (a.reg == 14)
            low = a.value;
        else if (a.reg == 15 && low >= 0) {
            values.push_back(static_cast<uint16_t>((a.value << 8) | low));
            low = -1;
        }
    }
    return values;
}

int DunlinBoardDouble::last_write(uint32_t reg) const
{
    for (auto it = log.rbegin(); it != log.rend(); ++it)
        if (it->write && !it->failed && it->reg == reg)
            return it->value;
    return -1;
}

size_t DunlinBoardDouble::page_writes() const
{
    size_t n = 0;
    // Counts byte writes, so setting both halves of the page adds two.
    for (const Access &a : log)
        if (a.write && !a.failed && (a.reg == 10 || a.reg == 11))
            ++n;
    return n;
}
