// The Euro2216e model: framing of the host's messages, the parameter store, the answers and the
// faults that spoil them.
#include "sim/models/euro2216.h"

#include <cstdlib>
#include <map>
#include <mutex>

#include "sim/sim_api.h"

namespace {

// Cuts the host's byte stream into messages, answers each from a map of parameters held as text,
// and shows the same map as numbers to readers of the state. command_length finds where a message
// ends, answer checks its address, frame and BCC before it reads or stores a parameter, and
// state_of reports the outcome. They share one Controller on the heap, which euro2216_model
// creates and destroy frees; answer and state_of hold its lock while they use the map and the
// counters.
constexpr char EOT = 0x04, STX = 0x02, ETX = 0x03, ENQ = 0x05, ACK = 0x06, NAK = 0x15;
constexpr char kAddress[] = "0011";

struct Controller {
    std::mutex lock;
    std::map<std::string, std::string> params{{"IM", "0000."}, {"QD", "0000."}, {"Q1", "0000."}, {"EE", "0000"}};
    int32_t writes = 0;       // writes accepted
    int32_t refused = 0;      // writes refused
};

// XOR of the bytes given. Callers pass mnemonic, value and ETX without the STX, so the STX takes
// no part in the sum.
char bcc_of(const std::string &bytes)
{
    char x = 0;
    for (char c : bytes)
        x = char(x ^ c);
    return x;
}

// A message ends at ENQ (a poll) or one byte after ETX (a write); a byte that starts no message
// is a command of its own, which the controller ignores.
size_t command_length(void *, const std::string &pending)
{
    if (pending.empty())
        return 0;
    if (pending[0] != EOT)
        return 1;
    for (size_t i = 1; i < pending.size(); ++i) {
        if (pending[i] == ENQ)
            return i + 1;
        // The BCC may have any value, even that of ENQ, so it is taken by its place after ETX and
        // not examined. With ETX at index 12 the message is 14 bytes long; 0 means that the BCC is
        // still to come.
        if (pending[i] == ETX)
            return i + 1 < pending.size() ? i + 2 : 0;
    }
    return 0;
}

std::string poll_answer(Controller *c, const std::string &mnemonic, bool bad_bcc)
{
    auto it = c->params.find(mnemonic);
    if (it == c->params.end())
        return std::string(1, EOT);
    std::string body = mnemonic + it->second + ETX;
    char bcc = bcc_of(body);
    if (bad_bcc)
        bcc = char(bcc ^ 0x5A);
    return std::string(1, STX) + body + bcc;
}

std::string answer(void *state, const std::string &command, const SimFault *fault)
{
    auto *c = static_cast<Controller *>(state);
    int32_t kind = fault ? fault->kind : FAULT_NONE;
    // This fault replaces the answer before the address is looked at, so a message for another
    // address gets the byte too.
    if (kind == FAULT_CODE)
        return std::string(1, char(fault->value & 0xFF));
    if (command.size() < 6 || command[0] != EOT || command.compare(1, 4, kAddress) != 0)
        return {};
    std::lock_guard<std::mutex> hold(c->lock);
    if (command.back() == ENQ) {
        if (command.size() != 8 || kind == FAULT_NAK)
            return std::string(1, EOT);
        return poll_answer(c, command.substr(5, 2), kind == FAULT_CHECKSUM);
    }
    // A write: STX, mnemonic and value, ETX, BCC.
    size_t etx = command.size() - 2;
    // The mnemonic fills indexes 6 and 7, so 8 is the first place where ETX can stand, with an
    // empty value.
    if (command[5] != STX || command[etx] != ETX || etx < 8)
        return std::string(1, NAK);
    // For IM set to 25.0 the message has 14 bytes and etx is 12: body is 7 bytes, "IM25.0" and
    // ETX, and the value is its 4 bytes from index 2.
    std::string body = command.substr(6, etx - 6 + 1);
    if (kind == FAULT_NAK || bcc_of(body) != command.back()) {
        ++c->refused;
        // EE keeps this code after later accepted writes, until one of them writes EE itself.
        c->params["EE"] = "0002";
        return std::string(1, NAK);
    }
    // A mnemonic the map lacks is added here, and polls find it from then on.
    c->params[body.substr(0, 2)] = body.substr(2, body.size() - 3);
    ++c->writes;
    return std::string(1, ACK);
}

bool line_ok(void *, const PlPtyLine &line)
{
    return line.baudRate == 9600 && line.dataBits == 7 && line.parity == 2 && !line.xonxoff;
}

int32_t state_of(void *state, const std::string &name, double *value)
{
    auto *c = static_cast<Controller *>(state);
    std::lock_guard<std::mutex> hold(c->lock);
    if (name == "writes") {
        *value = c->writes;
        return SIM_OK;
    }
    if (name == "refused") {
        *value = c->refused;
        return SIM_OK;
    }
    auto it = c->params.find(name);
    if (it == c->params.end())
        return SIM_BAD_ARGUMENT;
    *value = std::strtod(it->second.c_str(), nullptr);
    return SIM_OK;
}

void destroy(void *state)
{
    delete static_cast<Controller *>(state);
}

SerialModel make(World *, const ScDevice &)
{
    return euro2216_model();
}

ModelKind euro2216_kind()
{
    ModelKind k;
    k.word = "Euro2216e";
    k.carrier = MODEL_SERIAL;
    k.make_serial = make;
    return k;
}

}  // namespace

SerialModel euro2216_model()
{
    SerialModel m;
    m.state = new Controller;
    m.command_length = command_length;
    m.answer = answer;
    m.line_ok = line_ok;
    m.state_of = state_of;
    m.destroy = destroy;
    return m;
}

const ModelKind kEuro2216eKind = euro2216_kind();
