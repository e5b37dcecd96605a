// assign @id to name [mode], logfile is and printer is: opening and closing file and serial channels.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "basic/bic.h"
#include "basic/channel_io.h"
#include "basic/expr.h"
#include "basic/run_error.h"
#include "basic/symbol.h"
#include "basic/tree.h"
#include "core/err.h"
#include "core/serial_port.h"

namespace {

// A serial port name: four characters, "COM" in any case and a digit.
bool is_port_name(const char *name)
{
    // The length test comes first, so indexes 0 to 3 are within the text. "com3" passes; "COM10"
    // has five characters and is taken as a file name. The casts matter because toupper and
    // isdigit are undefined for negative char values.
    return std::strlen(name) == 4 && std::toupper(static_cast<unsigned char>(name[0])) == 'C' &&
           std::toupper(static_cast<unsigned char>(name[1])) == 'O' &&
           std::toupper(static_cast<unsigned char>(name[2])) == 'M' && std::isdigit(static_cast<unsigned char>(name[3]));
}

// Evaluates the name expression of a channel statement.
const char *channel_name(TreeNode *expr)
{
    ExecTree(expr);
    return PopString();
}

// The handle stays in a local until both the open and the settings have succeeded, so a failure
// leaves ch without a port. The steps count on RunError not returning here.
void open_serial(Channel *ch, const char *name, const char *settings)
{
    int64_t port = SIO_CLOSED;
    int32_t status = sio_open_port(name, &port);
    if (status != NO_ERROR) {
        // A failed open may still have handed back a handle, and nothing else knows of it once
        // RunError leaves.
        if (port != SIO_CLOSED)
            sio_close_port(&port);
        RunError(BE_SERIAL, "Cannot open '%s' for serial I/O: %s", name, err_name(status));
    }
    status = sio_set_params(port, settings);
    if (status != NO_ERROR) {
        sio_close_port(&port);
        RunError(BE_SERIAL, "Cannot init '%s' for serial I/O: %s", name, err_name(status));
    }
    ch->port = port;
}

}  // namespace

// An id already in use is closed first and its symbol reused; an unknown one gets a new symbol.
// Only then is the name evaluated, so an error in that expression comes after the old channel was
// closed.
void AssignChannel(TreeNode *stmt)
{
    const char *id = stmt->args[0].text;
    TreeNode *nameExpr = stmt->args[1].tree;
    const char *mode = stmt->count > 2 ? stmt->args[2].text : nullptr;

    Symbol *s = FindSymbol(id);
    if (s != nullptr) {
        if (s->value.type != T_FILE)
            RunError(BE_FATAL, "File ID %s used for another type", id);
        int write_error = 0;
        int32_t status = CloseChannel(&s->channel, &write_error);
        if (status != NO_ERROR)
            RunError(BE_SERIAL, "Error closing serial port: %s", err_name(status));
        if (write_error != 0)
            RunError(BE_OPEN, "Cannot write to File ID '%s': %s", id, std::strerror(write_error));
    } else {
        s = CreateSymbol(id, 0);
        s->value.type = T_FILE;
        // Only the stream is set here; the port, column and serial state are reset below for new
        // and reused symbols alike.
        s->channel.stream = nullptr;
    }
    Channel *ch = &s->channel;
    ch->port = CHANNEL_NO_PORT;
    ch->column = 0;
    ch->serial_owes = SERIAL_OWES_NOTHING;  // a port opened anew owes nothing to the last line read before

    const char *name = channel_name(nameExpr);
    // An empty name ends the statement here: the id stays defined as a file id, with nothing
    // opened.
    if (name[0] == '\0')
        return;

    char modeText[256] = "r";
    if (mode != nullptr) {
        if (std::strlen(mode) >= sizeof modeText)
            RunError(BE_OPEN, "File access mode string must be 'w', 'r' or 'a'");
        ProcessEscapes(mode, modeText);
    }

    if (is_port_name(name)) {
        // A mode text given with a port is handed on as its settings text ("9600,8,0,1"); the
        // file modes are ignored there, so the port keeps 9600 baud 8N1 with XON/XOFF.
        open_serial(ch, name, mode != nullptr ? modeText : nullptr);
        return;
    }

    char message[128];
    if (CheckFileName(name, message) != 0)
        RunError(BE_OPEN, "%s", message);
    // Only the first character counts: "write" opens as "w" and "r+" as "r". An empty mode text
    // gives a zero character, which the test refuses.
    const char letter = modeText[0];
    if (letter != 'a' && letter != 'r' && letter != 'w')
        RunError(BE_OPEN, "File access mode string must be 'w', 'r' or 'a'");
    const char openMode[2] = {letter, '\0'};
    FILE *stream = OpenChannelStream(name, openMode);
    if (stream == nullptr)
        RunError(BE_OPEN, "Cannot open '%s' for mode '%s': %s", name, openMode, std::strerror(errno));
    ch->stream = stream;
}

// Any op other than OP_LOGFILE_IS selects the printer. The old file is closed before the new name
// is evaluated, so an empty name just ends the output.
void ExecOutputFile(uint32_t op, TreeNode *nameExpr)
{
    const bool log = op == OP_LOGFILE_IS;
    Channel *ch = log ? &bic->log : &bic->printer;
    ch->column = 0;
    if (ch->stream != nullptr) {
        int write_error = 0;
        CloseChannel(ch, &write_error);
        // A failed last write stops the statement before the new name is looked at.
        if (write_error != 0) {
            char message[256];
            WriteErrorMessage(ch, write_error, message, sizeof message);
            RunError(BE_OPEN, "%s", message);
        }
    }
    const char *name = channel_name(nameExpr);
    if (name[0] == '\0')
        return;
    char message[128];
    if (CheckFileName(name, message) != 0)
        RunError(BE_OPEN, "%s", message);
    FILE *stream = OpenChannelStream(name, "w");
    if (stream == nullptr)
        RunError(BE_OPEN, log ? "Cannot open '%s' as logfile: %s" : "Cannot open '%s' as printer: %s", name,
                 std::strerror(errno));
    // Reached only after the name check and the open succeeded.
    ch->stream = stream;
}
